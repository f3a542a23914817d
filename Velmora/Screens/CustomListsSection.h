#pragma once
// The "Custom lists" group of the category screen: the lists the user added
// by address (CustomLists), each with when it was updated, how many rules it
// holds and a remove button, and a last row "Add a filter list…" that asks
// for an address (and, optionally, a name) in a dialog, then downloads and
// checks the list under the screen's busy overlay and says how that went.
// After an add or a removal the section shows its lists again.

#include "Velmora/Screens/BaseViewController.h"

#include <adwaita.h>


namespace velmora::screens {

// Appends the group's header and list to `table`; returns the list.
GtkListBox* appendCustomListsSection(GtkBox* table, BaseViewController* screen);
// Shows the stored lists with their status lines again; rows whose text
// would not change are kept.
void customListsReload(GtkListBox* section);

// For tests: the add row's button, a list row's remove button, and the
// dialog the add button opened (nullptr once answered).
GtkButton* customListsAddButton(GtkListBox* section);
GtkButton* customListsRemoveButton(GtkListBox* section, int row);
AdwMessageDialog* customListsDialog(GtkListBox* section);
// The dialog's address and name entries.
GtkEditable* customListsDialogAddress(AdwMessageDialog* dialog);
GtkEditable* customListsDialogName(AdwMessageDialog* dialog);
inline constexpr const char* customListsAddResponse = "add";

} // namespace velmora::screens
