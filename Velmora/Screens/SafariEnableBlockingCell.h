#pragma once
// SafariEnableBlockingCell: the one row of the enable section (110 high),
// shown while not every content blocker is on in the browser; selecting it
// opens the enabling guide. Its texts and picture come from its template.

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define VM_TYPE_SAFARI_ENABLE_BLOCKING_CELL (safari_enable_blocking_cell_get_type())
G_DECLARE_FINAL_TYPE(SafariEnableBlockingCell, safari_enable_blocking_cell, VM, SAFARI_ENABLE_BLOCKING_CELL, GtkListBoxRow)
G_END_DECLS

namespace velmora::screens {

inline constexpr const char* enableCellReuseIdentifier = "SafariEnableBlockingCellID";

SafariEnableBlockingCell* safariEnableBlockingCellNew();

} // namespace velmora::screens
