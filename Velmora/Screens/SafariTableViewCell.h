#pragma once
// SafariTableViewCell: one filter list in a catalogue table (68 high): its
// icon ("default_icon" when the list names none), title and description,
// and a switch showing whether it is on. The switch never flips by itself:
// a transparent button lies over it and calls `switchClick`; the switch
// changes when the row is given its list again. The built-in list (id 99)
// shows the installed mark instead of the switch. A list that is on shows
// a status line ("Updated 3 hours ago · 51234 rules").
//
// For the keyboard and screen readers a row is one stop: the button, a
// "switch" named by the list's title, checked while the list is on, its
// description "On. …" or "Off. …" then the list's own and the status line;
// the row of the built-in list (no switch) is the stop there, named with the
// mark.

#include "Velmora/Catalogue/SafariRuleItem.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

G_BEGIN_DECLS
#define VM_TYPE_SAFARI_TABLE_VIEW_CELL (safari_table_view_cell_get_type())
G_DECLARE_FINAL_TYPE(SafariTableViewCell, safari_table_view_cell, VM, SAFARI_TABLE_VIEW_CELL, GtkListBoxRow)
G_END_DECLS

namespace velmora::screens {

inline constexpr const char* ruleCellReuseIdentifier = "SafariTableViewCellID";
inline constexpr const char* defaultIconName = "default_icon";

SafariTableViewCell* safariTableViewCellNew();
// Assigning a list refreshes the views.
void safariTableViewCellSetRule(SafariTableViewCell*, const SafariRuleItem& rule);
const std::optional<SafariRuleItem>& safariTableViewCellRule(SafariTableViewCell*);
void safariTableViewCellSetSwitchClick(SafariTableViewCell*, std::function<void()> switchClick);
// The line under the description: when the list was updated and how many
// rules it holds; hidden when empty.
void safariTableViewCellSetStatus(SafariTableViewCell*, const std::string& status);
GtkLabel* safariTableViewCellStatusLabel(SafariTableViewCell*);

GtkImage* safariTableViewCellIcon(SafariTableViewCell*);
GtkLabel* safariTableViewCellTitleLabel(SafariTableViewCell*);
GtkLabel* safariTableViewCellDescLabel(SafariTableViewCell*);
GtkSwitch* safariTableViewCellOpenSwitch(SafariTableViewCell*);
GtkButton* safariTableViewCellOpenSwitchButton(SafariTableViewCell*);
GtkWidget* safariTableViewCellInstalledIcon(SafariTableViewCell*);

} // namespace velmora::screens
