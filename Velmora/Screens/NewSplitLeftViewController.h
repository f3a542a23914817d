#pragma once
// NewSplitLeftViewController: the left menu of the split view.
//
// The first four rows (filters, regional filters, privacy, terms) switch the
// content column: the tapped row is highlighted and "SplitLeftDidSelected"
// is posted with the entry's key. The others open My rules, the allowed
// sites (each in a window of its own), the enabling guide, the
// feedback mail, the review page and the share sheet.
// A row is a grid holding an image, a label and a button laid over both.

#include "Velmora/Screens/BaseViewController.h"
#include "Velmora/Support/SplitLeftKey.h"

G_BEGIN_DECLS
#define VM_TYPE_NEW_SPLIT_LEFT_VIEW_CONTROLLER (new_split_left_view_controller_get_type())
G_DECLARE_FINAL_TYPE(NewSplitLeftViewController, new_split_left_view_controller, VM, NEW_SPLIT_LEFT_VIEW_CONTROLLER,
    BaseViewController)
G_END_DECLS

namespace velmora::screens {

enum class MenuAction { safari, region, privacy, term, userRules, allowList, tutorial, youtube, emailSupport, writeReview, share };

GtkButton* menuButton(NewSplitLeftViewController*, MenuAction);
GtkWidget* menuInitialRowView(NewSplitLeftViewController*);
GtkWidget* menuSelectedView(NewSplitLeftViewController*);
// Highlights the button's row (when it has one) and posts the key.
void menuSelectEntry(NewSplitLeftViewController*, GtkButton* button, SplitLeftKey key);
bool menuRowIsHighlighted(GtkWidget* row);

} // namespace velmora::screens
