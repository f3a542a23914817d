/*
 * Chooses between the catalogue copy in the user defaults and the shipped resource. load() also
 * runs the carry-over where a stored copy calls for it, but writes nothing: when mustSave is set,
 * the caller has to pass the result to save(). effective() makes the same choice without the
 * carry-over, so until that save it can differ from what load() returned.
 */
#include "Velmora/Catalogue/CatalogueStore.h"

#include "Velmora/Catalogue/CatalogueDocument.h"

#include <glib.h>

#include <map>

namespace velmora {

bool needsCarryOver(const Catalogue& stored)
{
    // The order matters: front() on an empty vector is undefined, so each emptiness test must come
    // before the access it guards.
    return !stored.empty() && !stored.front().list.empty() && stored.front().list.front().url.empty();
}

Catalogue carryOverOpenFlags(const Catalogue& stored, Catalogue resource)
{
    // Flags are collected by id first, so a repeated id has one flag everywhere: if id 2 is on in
    // one place and off in a later one, both positions carry over off.
    std::map<std::int64_t, bool> openById;
    for (const SafariRuleList& group : stored) {
        for (const SafariRuleItem& item : group.list)
            openById[item.id] = item.open; // a later item with the same id wins
    }
    // Both loops stop at the shorter side. Resource items without a stored counterpart keep their
    // own flag, and surplus stored items are dropped. The map lookup finds an entry each time,
    // since all stored ids were entered above.
    for (std::size_t i = 0; i < resource.size() && i < stored.size(); ++i) {
        auto& items = resource[i].list;
        const auto& storedItems = stored[i].list;
        for (std::size_t j = 0; j < items.size() && j < storedItems.size(); ++j)
            items[j].open = openById[storedItems[j].id];
    }
    return resource;
}

std::optional<Catalogue> CatalogueStore::readStored() const
{
    std::string_view key = userDefaultsKey(m_kind);
    std::optional<Bytes> bytes = m_userDefaults.data(key);
    if (!bytes)
        return std::nullopt;
    // The view borrows from bytes, which has to stay alive until decoding is done.
    auto decoded = decodeCatalogue(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!decoded) {
        // A string_view need not end in a null character, so its length is passed along with the
        // pointer.
        g_warning("The stored catalogue %.*s cannot be decoded (%s); it is left as it is until a switch changes",
            int(key.size()), key.data(), decoded.error().message.c_str());
        return std::nullopt;
    }
    return std::move(*decoded);
}

std::optional<Catalogue> CatalogueStore::readResource() const
{
    std::string_view name = resourceName(m_kind);
    std::optional<std::string> document = m_bundle.resource(name, resourceExtension);
    if (!document) {
        g_warning("The catalogue resource %.*s.json is missing", int(name.size()), name.data());
        return std::nullopt;
    }
    auto decoded = decodeCatalogue(*document);
    if (!decoded) {
        g_warning("The catalogue resource %.*s.json cannot be decoded: %s", int(name.size()), name.data(),
            decoded.error().message.c_str());
        return std::nullopt;
    }
    return std::move(*decoded);
}

CatalogueStore::Loaded CatalogueStore::load() const
{
    std::optional<Catalogue> stored = readStored();
    // Absent and undecodable copies both end here. mustSave stays false, so the caller is not told
    // to overwrite bytes that could not be read.
    if (!stored)
        return { readResource().value_or(Catalogue {}), false, false };
    if (!needsCarryOver(*stored))
        return { std::move(*stored), false, true };
    std::optional<Catalogue> resource = readResource();
    // With nothing to carry the flags onto, the stored copy is returned as it is. Its first url is
    // still empty after saving, so the next load() tries the carry-over again.
    if (!resource)
        return { std::move(*stored), true, true };
    return { carryOverOpenFlags(*stored, std::move(*resource)), true, true };
}

void CatalogueStore::save(const Catalogue& catalogue)
{
    std::string document = encodeCatalogue(catalogue);
    // Written as data and not as text, because readStored() asks for data under this key.
    m_userDefaults.setData(userDefaultsKey(m_kind), Bytes(document.begin(), document.end()));
    m_userDefaults.synchronize();
}

Catalogue CatalogueStore::effective() const
{
    if (std::optional<Catalogue> stored = readStored())
        return std::move(*stored);
    return readResource().value_or(Catalogue {});
}

} // namespace velmora
