/*
 * Decides whether a list may keep its script rules, in two steps: its address must be in a fixed
 * table, and a shipped document must hold an entry with the same id and address. The table is
 * checked first, so other addresses cost no document read. Nothing is cached, so each call that
 * passes the table decodes the shipped documents again.
 */
#include "Velmora/Catalogue/TrustedLists.h"

#include "Velmora/Catalogue/CatalogueKind.h"
#include "Velmora/Catalogue/CatalogueStore.h"
#include "Velmora/Platform/UserDefaults.h"

#include <algorithm>
#include <array>

namespace velmora {
namespace {

// The views point at string literals, so the span handed out stays valid for the whole run.
constexpr auto kTrustedAddresses = std::to_array<std::string_view>({
    "https://raw.githubusercontent.com/uBlockOrigin/uAssets/master/filters/filters.txt",
    "https://raw.githubusercontent.com/uBlockOrigin/uAssets/master/filters/quick-fixes.txt",
    "https://raw.githubusercontent.com/uBlockOrigin/uAssets/master/filters/unbreak.txt",
    "https://raw.githubusercontent.com/uBlockOrigin/uAssets/master/filters/privacy.txt",
    "https://ublockorigin.github.io/uAssets/filters/filters.txt",
    "https://ublockorigin.github.io/uAssets/filters/quick-fixes.txt",
    "https://ublockorigin.github.io/uAssets/filters/unbreak.txt",
    "https://ublockorigin.github.io/uAssets/filters/privacy.txt",
});

} // namespace

std::span<const std::string_view> trustedListAddresses()
{
    return kTrustedAddresses;
}

bool isTrustedListAddress(std::string_view address)
{
    return std::ranges::find(kTrustedAddresses, address) != kTrustedAddresses.end();
}

bool isTrustedList(const SafariRuleItem& item, const Bundle& bundle)
{
    if (!isTrustedListAddress(item.url))
        return false;
    // Only the shipped documents count, never a stored copy.
    MemoryUserDefaults none;
    for (CatalogueKind kind : catalogueKinds) {
        std::optional<Catalogue> shipped = CatalogueStore(kind, none, bundle).readResource();
        // A catalogue that cannot be read is skipped; the other may still match.
        if (!shipped)
            continue;
        for (const SafariRuleList& group : *shipped)
            for (const SafariRuleItem& listed : group.list)
                if (listed.id == item.id && listed.url == item.url)
                    return true;
    }
    return false;
}

} // namespace velmora
