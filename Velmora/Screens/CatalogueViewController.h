#pragma once
// CatalogueViewController: what the category and regional screens share.
//
// The screen draws what its CatalogueController decides: one section per
// group (a 44-high header over a boxed list of 68-high rows), and while the
// browser has a content blocker off, the enable section first (one 110-high
// row). Each group's list box is bound to the group's model
// (CatalogueModel.h): the controller's table and row reloads update the
// items, and only the rows whose lists changed change; the enable section
// shows or hides, and the groups are laid out again only when the catalogue
// has other groups. It presses the controller's operations: a row's switch
// toggles the list, the refresh button refreshes every switched-on list,
// selecting a row may open the enabling guide, and the controller's state
// check runs again whenever the app becomes active.
//
// The category screen ends with the lists the user added by address
// (CustomListsSection.h). The refresh button sits in the header bar on desktops; on phones it is a
// 44 x 44 button pinned 6 px inside the bar's end and 4 px above its bottom.
// The subclass fixes the catalogue (`kind` in its class).

#include "Velmora/Catalogue/CatalogueKind.h"
#include "Velmora/Screens/BaseViewController.h"
#include "Velmora/Updates/CatalogueController.h"

#include <memory>

G_BEGIN_DECLS
#define VM_TYPE_CATALOGUE_VIEW_CONTROLLER (catalogue_view_controller_get_type())
G_DECLARE_DERIVABLE_TYPE(CatalogueViewController, catalogue_view_controller, VM, CATALOGUE_VIEW_CONTROLLER, BaseViewController)

struct _CatalogueViewControllerClass {
    BaseViewControllerClass parent_class;
    velmora::CatalogueKind kind;
};
G_END_DECLS

typedef struct _SafariCheckAlertViewController SafariCheckAlertViewController;

namespace velmora::screens {

// Created on first use (the app's services must be set).
CatalogueController& catalogueController(CatalogueViewController*);
GtkWidget* catalogueTableView(CatalogueViewController*);
int catalogueNumberOfSections(CatalogueViewController*);
GtkListBox* catalogueSection(CatalogueViewController*, int section);
GtkLabel* catalogueSectionHeader(CatalogueViewController*, int section);
// The row widget at a table position (a SafariTableViewCell or the
// SafariEnableBlockingCell), or nullptr.
GtkListBoxRow* catalogueRow(CatalogueViewController*, int section, int row);
GtkButton* catalogueRefreshButton(CatalogueViewController*);
// The "Custom lists" group after the catalogue (CustomListsSection.h); the
// category screen's only, nullptr on the regional one.
GtkListBox* catalogueCustomLists(CatalogueViewController*);
GtkWidget* catalogueNavigationBar(CatalogueViewController*);
const char* catalogueTitle(CatalogueViewController*);
// The check alert while it is shown, and the last guide window presented.
SafariCheckAlertViewController* catalogueCheckAlert(CatalogueViewController*);
GtkWindow* catalogueGuideWindow(CatalogueViewController*);

} // namespace velmora::screens
