#pragma once
// The catalogue as list models, for rows bound to them: one GListModel of
// CatalogueListItem per group, in the controller's order. A screen binds
// each group's model to its list box once; from then on a change to one
// list (switched, refreshed) changes that item's properties, and its row
// follows them. Nothing is rebuilt.
//
//     CatalogueModel model;
//     model.reload(controller);               // at load and every state check
//     gtk_list_box_bind_model(box, model.group(0), makeRow, ...);
//     // the controller reloads a row:
//     model.reloadRow(controller, section, row);
//
// reload() keeps every item whose list is still at its place (same id) and
// sets only the properties that differ, each notified on its own; a group
// whose lists changed is replaced in one splice. A property set to the
// value it has notifies nothing, so a state check that changes nothing
// costs the rows nothing.
//
// A row's switch is asked to change before its list has: the row marks its
// item `switching` and asks the controller; the item keeps showing the
// list's state until the controller reloads that row (switched, or the
// switch-on failed), which ends `switching`.
//
// No widgets: the model runs headless. Main thread only.

#include "Velmora/Catalogue/SafariRuleItem.h"
#include "Velmora/Platform/ObjectRef.h"

#include <gio/gio.h>

#include <string>
#include <vector>

G_BEGIN_DECLS
#define VM_TYPE_CATALOGUE_LIST_ITEM (catalogue_list_item_get_type())
G_DECLARE_FINAL_TYPE(CatalogueListItem, catalogue_list_item, VM, CATALOGUE_LIST_ITEM, GObject)
G_END_DECLS

namespace velmora {

class CatalogueController;

// One filter list as its row shows it. Properties (read-only but for
// "switching"): "title", "description", "icon-name" (empty: the default
// icon), "open", "built-in" (the list without a switch), "status" (the
// status line; empty for a list that is off) and "switching".
const SafariRuleItem& catalogueListItemRule(CatalogueListItem*);
const std::string& catalogueListItemStatus(CatalogueListItem*);
bool catalogueListItemIsSwitching(CatalogueListItem*);
void catalogueListItemSetSwitching(CatalogueListItem*, bool switching);

class CatalogueModel {
public:
    CatalogueModel() = default;

    // Takes the controller's catalogue and status lines. True when the
    // groups themselves changed (their number or titles): the screen lays
    // out its sections again.
    bool reload(const CatalogueController&);
    // The list at this table position shows its list and status again, and
    // its switch the list's state.
    void reloadRow(const CatalogueController&, int section, int row);
    // Only the status line of the list at this table position.
    void statusChanged(const CatalogueController&, int section, int row);

    int groupCount() const { return static_cast<int>(m_groups.size()); }
    const std::string& groupTitle(int group) const { return m_groups.at(group).title; }
    GListModel* group(int group) const { return G_LIST_MODEL(m_groups.at(group).items.get()); }
    // nullptr outside the catalogue.
    CatalogueListItem* item(int group, int row) const;

private:
    struct Group {
        std::string title;
        ObjectRef<GListStore> items;
    };
    CatalogueListItem* itemAtSection(const CatalogueController&, int section, int row) const;

    std::vector<Group> m_groups;
};

} // namespace velmora
