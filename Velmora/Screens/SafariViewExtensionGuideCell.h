#pragma once
// SafariViewExtensionGuideCell: one page of the enabling guide: the picture
// "safari_enable_guide_<n>", the step number n and the step's text, for the
// 0-based `index` n - 1. The picture follows the style: in the dark one it
// is the dark drawing of the same step, changed as the style changes.
// GNOME Web's steps show "gnome_web_enable_guide_<n>" (screenshots of its
// windows, the same in both styles) and the texts "label_gnome_web_guide_desc_<n>".

#include "Velmora/Platform/BrowserSides.h"

#include <gtk/gtk.h>

#include <string>
#include <string_view>

G_BEGIN_DECLS
#define VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CELL (safari_view_extension_guide_cell_get_type())
G_DECLARE_FINAL_TYPE(SafariViewExtensionGuideCell, safari_view_extension_guide_cell, VM, SAFARI_VIEW_EXTENSION_GUIDE_CELL, GtkWidget)
G_END_DECLS

namespace velmora::screens {

using velmora::GuidedBrowser;

inline constexpr const char* guideCellReuseIdentifier = "SafariViewExtensionGuideCellID";
inline constexpr int guidePictureWidth = 320;
inline constexpr int guidePictureHeight = 400;

// The resource path of a guide picture ("safari_enable_guide_3",
// "check_alert") in the light or the dark style.
std::string guidePicturePath(std::string_view name, bool dark);

SafariViewExtensionGuideCell* guideCellNew();
void guideCellConfigure(SafariViewExtensionGuideCell*, int index, GuidedBrowser browser = GuidedBrowser::velmoraBrowse);
int guideCellIndex(SafariViewExtensionGuideCell*);

GtkPicture* guideCellImageView(SafariViewExtensionGuideCell*);
GtkLabel* guideCellSubscriptLabel(SafariViewExtensionGuideCell*);
GtkLabel* guideCellTitleLabel(SafariViewExtensionGuideCell*);
// The resource name of the picture shown ("safari_enable_guide_<n>").
const char* guideCellPictureName(SafariViewExtensionGuideCell*);

} // namespace velmora::screens
