/*
 * Keeps one GObject item per filter list, grouped in GListStores, in step with the controller's
 * catalogue. reload() compares ids place by place: matching groups have their items updated
 * through assign(), others get fresh items in one splice. reloadRow() and statusChanged() take
 * table sections, which itemAtSection() turns into group indexes, and go through assign() too. The
 * model holds no controller; each call is given one, and its texts are copied into the items.
 */
#include "Velmora/Updates/CatalogueModel.h"

#include "Velmora/Updates/CatalogueController.h"

#include <algorithm>
#include <array>

namespace {

enum Property : unsigned {
    // GObject reserves property id 0, so ids start at 1 and slot 0 of the array stays null.
    // propertyCount is therefore 8 for seven properties, the length
    // g_object_class_install_properties expects with the empty slot included.
    propertyTitle = 1,
    propertyDescription,
    propertyIconName,
    propertyOpen,
    propertyBuiltIn,
    propertyStatus,
    propertySwitching,
    propertyCount
};

std::array<GParamSpec*, propertyCount> properties {};

struct ItemData {
    velmora::SafariRuleItem rule;
    std::string status;
    bool switching = false;
};

} // namespace

struct _CatalogueListItem {
    GObject parent_instance;
    // GObject hands out zeroed memory and runs no C++ constructors, so the strings live in a
    // separate object: init creates it, finalize deletes it.
    ItemData* data;
};

G_DEFINE_TYPE(CatalogueListItem, catalogue_list_item, G_TYPE_OBJECT)

static void catalogue_list_item_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
    const ItemData& data = *VM_CATALOGUE_LIST_ITEM(object)->data;
    switch (id) {
    case propertyTitle: g_value_set_string(value, data.rule.title.c_str()); break;
    case propertyDescription: g_value_set_string(value, data.rule.description.c_str()); break;
    case propertyIconName: g_value_set_string(value, data.rule.icon.c_str()); break;
    case propertyOpen: g_value_set_boolean(value, data.rule.open); break;
    // Derived from the id and stored nowhere, which is why assign() has to work out its change
    // separately.
    case propertyBuiltIn: g_value_set_boolean(value, data.rule.id == velmora::builtInListId); break;
    case propertyStatus: g_value_set_string(value, data.status.c_str()); break;
    case propertySwitching: g_value_set_boolean(value, data.switching); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

static void catalogue_list_item_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
    // Goes through the setter because explicit notify leaves g_object_set silent: the setter
    // itself compares the value and notifies.
    if (id == propertySwitching)
        velmora::catalogueListItemSetSwitching(VM_CATALOGUE_LIST_ITEM(object), g_value_get_boolean(value));
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
}

static void catalogue_list_item_finalize(GObject* object)
{
    // Must come before the parent's finalize, the last step in which the instance may still be
    // used.
    delete VM_CATALOGUE_LIST_ITEM(object)->data;
    G_OBJECT_CLASS(catalogue_list_item_parent_class)->finalize(object);
}

static void catalogue_list_item_class_init(CatalogueListItemClass* klass)
{
    auto* objectClass = G_OBJECT_CLASS(klass);
    objectClass->get_property = catalogue_list_item_get_property;
    objectClass->set_property = catalogue_list_item_set_property;
    objectClass->finalize = catalogue_list_item_finalize;
    // Notified only when the value changes.
    auto flags = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);
    properties[propertyTitle] = g_param_spec_string("title", nullptr, nullptr, "", flags);
    properties[propertyDescription] = g_param_spec_string("description", nullptr, nullptr, "", flags);
    properties[propertyIconName] = g_param_spec_string("icon-name", nullptr, nullptr, "", flags);
    properties[propertyOpen] = g_param_spec_boolean("open", nullptr, nullptr, FALSE, flags);
    properties[propertyBuiltIn] = g_param_spec_boolean("built-in", nullptr, nullptr, FALSE, flags);
    properties[propertyStatus] = g_param_spec_string("status", nullptr, nullptr, "", flags);
    properties[propertySwitching] = g_param_spec_boolean("switching", nullptr, nullptr, FALSE,
        static_cast<GParamFlags>(flags | G_PARAM_WRITABLE));
    g_object_class_install_properties(objectClass, propertyCount, properties.data());
}

static void catalogue_list_item_init(CatalogueListItem* self)
{
    self->data = new ItemData;
}

namespace velmora {
namespace {

void notify(CatalogueListItem* item, Property property)
{
    g_object_notify_by_pspec(G_OBJECT(item), properties[property]);
}

ObjectRef<CatalogueListItem> newItem(const SafariRuleItem& rule, std::string status)
{
    auto item = ObjectRef<CatalogueListItem>::adopt(VM_CATALOGUE_LIST_ITEM(g_object_new(VM_TYPE_CATALOGUE_LIST_ITEM, nullptr)));
    // Filled directly and without notifying: nobody can have connected to an item that has not
    // been handed out yet.
    item->data->rule = rule;
    item->data->status = std::move(status);
    return item;
}

// Sets what differs, one notification a property (after all are set, so a
// row reading several sees them together).
void assign(CatalogueListItem* item, const SafariRuleItem& rule, std::string status)
{
    ItemData& data = *item->data;
    std::vector<Property> changed;
    // Takes the new value by copy, so it can be moved into the field, and records the property
    // only if the value differed. Nothing is notified from here.
    auto set = [&](auto& field, auto value, Property property) {
        if (field == value)
            return;
        field = std::move(value);
        changed.push_back(property);
    };
    // Read before the whole rule is overwritten below; afterwards the old id is gone and a change
    // of built-in could not be seen.
    bool wasBuiltIn = data.rule.id == builtInListId;
    set(data.rule.title, rule.title, propertyTitle);
    set(data.rule.description, rule.description, propertyDescription);
    set(data.rule.icon, rule.icon, propertyIconName);
    set(data.rule.open, rule.open, propertyOpen);
    set(data.status, std::move(status), propertyStatus);
    // Copies the remaining fields too, the id among them, which the comparisons above do not
    // cover.
    data.rule = rule;
    if (wasBuiltIn != (rule.id == builtInListId))
        changed.push_back(propertyBuiltIn);
    if (changed.empty())
        return;
    // Notifications queue up until the thaw, so handlers run once all of them have been recorded.
    g_object_freeze_notify(G_OBJECT(item));
    for (Property property : changed)
        notify(item, property);
    g_object_thaw_notify(G_OBJECT(item));
}

std::string statusAt(const CatalogueController& controller, int group, int row)
{
    // The enable section, when shown, is table section 0 and pushes the groups down by one: group
    // 0 is then section 1, otherwise section 0.
    return controller.statusText(group + (controller.showEnableBlocking() ? 1 : 0), row);
}

} // namespace

// The reference points into the item: it lives as long as the item does, and its contents change
// with the next assign().
const SafariRuleItem& catalogueListItemRule(CatalogueListItem* item)
{
    return item->data->rule;
}

const std::string& catalogueListItemStatus(CatalogueListItem* item)
{
    return item->data->status;
}

bool catalogueListItemIsSwitching(CatalogueListItem* item)
{
    return item->data->switching;
}

void catalogueListItemSetSwitching(CatalogueListItem* item, bool switching)
{
    if (item->data->switching == switching)
        return;
    item->data->switching = switching;
    notify(item, propertySwitching);
}

bool CatalogueModel::reload(const CatalogueController& controller)
{
    const Catalogue& catalogue = controller.ruleLists();
    bool groupsChanged = catalogue.size() != m_groups.size();
    // Groups past the new end drop their store here; added ones start with a null store, filled in
    // below. A group that stays keeps its store even under a new title, so a list box bound to it
    // remains bound.
    m_groups.resize(catalogue.size());
    for (std::size_t g = 0; g < catalogue.size(); ++g) {
        Group& group = m_groups[g];
        if (!group.items)
            group.items = ObjectRef<GListStore>::adopt(g_list_store_new(VM_TYPE_CATALOGUE_LIST_ITEM));
        if (group.title != catalogue[g].title) {
            group.title = catalogue[g].title;
            groupsChanged = true;
        }
        const std::vector<SafariRuleItem>& lists = catalogue[g].list;
        GListModel* items = G_LIST_MODEL(group.items.get());
        // The sizes are compared first, so item() cannot return null in the loop. Ids 1, 2, 99
        // against 1, 99 differ in size at once; 1, 2, 99 against 1, 99, 2 stop at row 1.
        bool samePlaces = g_list_model_get_n_items(items) == lists.size();
        for (std::size_t r = 0; samePlaces && r < lists.size(); ++r)
            samePlaces = catalogueListItemRule(item(static_cast<int>(g), static_cast<int>(r))).id == lists[r].id;
        if (samePlaces) {
            // assign() leaves `switching` alone, so a switch still waiting for its answer stays
            // pending through a reload.
            for (std::size_t r = 0; r < lists.size(); ++r)
                assign(item(static_cast<int>(g), static_cast<int>(r)), lists[r], statusAt(controller, static_cast<int>(g), static_cast<int>(r)));
            continue;
        }
        // Owns the new items while the raw pointers in `added` are in use. The store takes its own
        // references in the splice, and these are released at the end of the pass.
        std::vector<ObjectRef<CatalogueListItem>> made;
        std::vector<gpointer> added;
        for (std::size_t r = 0; r < lists.size(); ++r) {
            made.push_back(newItem(lists[r], statusAt(controller, static_cast<int>(g), static_cast<int>(r))));
            added.push_back(made.back().get());
        }
        g_list_store_splice(group.items.get(), 0, g_list_model_get_n_items(items), added.data(), static_cast<guint>(added.size()));
    }
    return groupsChanged;
}

// The pointer is borrowed: a caller that keeps it across a reload that may splice its group needs
// its own reference.
CatalogueListItem* CatalogueModel::item(int group, int row) const
{
    // A negative group does occur: the enable section itself, section 0, comes in as group -1.
    if (group < 0 || group >= groupCount() || row < 0)
        return nullptr;
    GListModel* items = G_LIST_MODEL(m_groups[group].items.get());
    if (static_cast<guint>(row) >= g_list_model_get_n_items(items))
        return nullptr;
    // The store keeps its own reference: the item lives as long as its place.
    gpointer found = g_list_model_get_item(items, static_cast<guint>(row));
    g_object_unref(found);
    return VM_CATALOGUE_LIST_ITEM(found);
}

CatalogueListItem* CatalogueModel::itemAtSection(const CatalogueController& controller, int section, int row) const
{
    const SafariRuleItem* list = controller.item(section, row);
    CatalogueListItem* shown = item(section - (controller.showEnableBlocking() ? 1 : 0), row);
    // The ids must agree because the controller may already hold a catalogue this model has not
    // reloaded. Such a row is left alone until reload() rather than given another list's data.
    return list && shown && catalogueListItemRule(shown).id == list->id ? shown : nullptr;
}

void CatalogueModel::reloadRow(const CatalogueController& controller, int section, int row)
{
    CatalogueListItem* shown = itemAtSection(controller, section, row);
    if (!shown)
        return;
    assign(shown, *controller.item(section, row), controller.statusText(section, row));
    // Comes after assign(), so a row that hears `switching` end already reads the list's final
    // state.
    catalogueListItemSetSwitching(shown, false);
}

void CatalogueModel::statusChanged(const CatalogueController& controller, int section, int row)
{
    CatalogueListItem* shown = itemAtSection(controller, section, row);
    if (!shown)
        return;
    // The item's own rule is passed back, so only the status can differ, even if the controller's
    // list has meanwhile been switched. The copy keeps assign() from reading the record it is
    // writing.
    SafariRuleItem rule = catalogueListItemRule(shown);
    assign(shown, rule, controller.statusText(section, row));
}

} // namespace velmora
