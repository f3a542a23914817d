#pragma once
// SafariTableViewCell: one filter list in a catalogue table (68 high), the
// row bound to the list's CatalogueListItem (CatalogueModel.h): its icon
// ("default_icon" when the list names none), title and description, a
// status line while it is on ("Updated 3 hours ago · 51234 rules"), and a
// switch. The row follows its item's properties; nothing else sets it.
//
// The switch is the row's control, for the mouse, the keyboard and screen
// readers alike, with a delayed state: flipping it asks for the change
// (`switchClick`) and leaves the switch's state as the list's until the
// item has its answer, so a list being switched on shows the handle moved
// over an unlit trough, then on, or back off when switching on failed.
// The built-in list (id 99) shows the installed mark instead of the switch.
//
// For the keyboard and screen readers a row is one stop: the switch, named
// by the list's title, its description "On. …" or "Off. …" then the list's
// own and the status line; the row of the built-in list (no switch) is the
// stop there, named with the mark.

#include "Velmora/Catalogue/SafariRuleItem.h"
#include "Velmora/Updates/CatalogueModel.h"

#include <gtk/gtk.h>

#include <functional>

G_BEGIN_DECLS
#define VM_TYPE_SAFARI_TABLE_VIEW_CELL (safari_table_view_cell_get_type())
G_DECLARE_FINAL_TYPE(SafariTableViewCell, safari_table_view_cell, VM, SAFARI_TABLE_VIEW_CELL, GtkListBoxRow)
G_END_DECLS

namespace velmora::screens {

inline constexpr const char* ruleCellReuseIdentifier = "SafariTableViewCellID";
inline constexpr const char* defaultIconName = "default_icon";

// A row showing `item` (the row holds a reference to it).
SafariTableViewCell* safariTableViewCellNew(CatalogueListItem* item);
CatalogueListItem* safariTableViewCellItem(SafariTableViewCell*);
const SafariRuleItem& safariTableViewCellRule(SafariTableViewCell*);
// Called when the user flips the switch of a list that has no change
// pending; the item is marked switching first.
void safariTableViewCellSetSwitchClick(SafariTableViewCell*, std::function<void()> switchClick);

GtkImage* safariTableViewCellIcon(SafariTableViewCell*);
GtkLabel* safariTableViewCellTitleLabel(SafariTableViewCell*);
GtkLabel* safariTableViewCellDescLabel(SafariTableViewCell*);
// The line under the description; hidden when empty.
GtkLabel* safariTableViewCellStatusLabel(SafariTableViewCell*);
GtkSwitch* safariTableViewCellOpenSwitch(SafariTableViewCell*);
GtkWidget* safariTableViewCellInstalledIcon(SafariTableViewCell*);

} // namespace velmora::screens
