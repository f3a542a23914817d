/*
 * Keeps the user's lists as one catalogue document in the user defaults, without a cache: lists()
 * decodes the stored bytes at every call, and nextId() and find() are built on it. save() replaces
 * the whole document, so adding a list means reading lists(), appending an item that has nextId()
 * as its id, and saving the full vector.
 */
#include "Velmora/Catalogue/CustomListStore.h"

#include "Velmora/Catalogue/CatalogueDocument.h"

#include <glib.h>

#include <algorithm>

namespace velmora {

std::vector<SafariRuleItem> CustomListStore::lists() const
{
    std::optional<Bytes> bytes = m_userDefaults.data(customListsKey);
    if (!bytes)
        return {};
    auto decoded = decodeCatalogue(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!decoded) {
        g_warning("The stored custom lists cannot be decoded: %s", decoded.error().message.c_str());
        return {};
    }
    std::vector<SafariRuleItem> lists;
    // Every group is flattened in document order, and the next save() writes them back as a single
    // group.
    for (const SafariRuleList& group : *decoded)
        lists.insert(lists.end(), group.list.begin(), group.list.end());
    return lists;
}

void CustomListStore::save(const std::vector<SafariRuleItem>& lists)
{
    std::string document = encodeCatalogue({ SafariRuleList { std::string(customListsGroup), lists } });
    m_userDefaults.setData(customListsKey, Bytes(document.begin(), document.end()));
    m_userDefaults.synchronize();
}

std::int64_t CustomListStore::nextId() const
{
    // Ids 10000 and 10004 give 10005; with no lists the result is 10000. Gaps are not filled.
    std::int64_t next = firstCustomListId;
    for (const SafariRuleItem& item : lists())
        next = std::max(next, item.id + 1);
    return next;
}

std::optional<SafariRuleItem> CustomListStore::find(std::int64_t id) const
{
    for (const SafariRuleItem& item : lists()) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

} // namespace velmora
