#pragma once
// AllowListViewController: the sites where blocking is off (AllowList).
//
// An entry takes a host or an address ("example.com",
// "https://shop.example.com/cart"); Add (or Enter) stores its host, or shows
// why it is not one under the entry. Each allowed site is a row with a
// remove button. Every change reloads the content blockers, whose merged
// rules end with the allow list. Presented in a window of its own from the
// desktop menu and the phone's settings; Done closes it.

#include "Velmora/Screens/BaseViewController.h"

G_BEGIN_DECLS
#define VM_TYPE_ALLOW_LIST_VIEW_CONTROLLER (allow_list_view_controller_get_type())
G_DECLARE_FINAL_TYPE(AllowListViewController, allow_list_view_controller, VM, ALLOW_LIST_VIEW_CONTROLLER, BaseViewController)
G_END_DECLS

namespace velmora::screens {

GtkEntry* allowListEntry(AllowListViewController*);
GtkButton* allowListAddButton(AllowListViewController*);
GtkButton* allowListDoneButton(AllowListViewController*);
GtkLabel* allowListErrorLabel(AllowListViewController*);
GtkWidget* allowListEmptyLabel(AllowListViewController*);
// One row per host, sorted; each row's remove button.
GtkListBox* allowListHosts(AllowListViewController*);
GtkButton* allowListRemoveButton(AllowListViewController*, int row);

} // namespace velmora::screens
