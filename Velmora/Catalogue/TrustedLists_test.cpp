/*
 * Checks the two steps of the trust decision separately and then together on the real catalogues.
 * The address table is tried with near misses, the catalogue match with a small in-memory bundle,
 * and the last test counts how many shipped lists pass both. That count ties the table to the
 * catalogue documents, so a change to either may need a change here.
 */
#include "Velmora/Catalogue/TrustedLists.h"

#include "Velmora/Catalogue/CatalogueDocument.h"
#include "Velmora/Catalogue/CatalogueKind.h"
#include "Velmora/Catalogue/CatalogueStore.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Only id and url take part in the trust decision, so the other fields keep their defaults.
SafariRuleItem listAt(std::int64_t id, std::string url)
{
    SafariRuleItem item;
    item.id = id;
    item.url = std::move(url);
    return item;
}

TEST(TrustedLists, OnlyTheUBlockProjectsOwnListsOnTheirExactAddresses)
{
    struct Case {
        const char* address;
        bool trusted;
    };
    // Several refused rows differ from an accepted address in one detail only: the scheme, a
    // query, a suffix or the case of the host. They would pass if the comparison became a prefix
    // match or ignored case.
    const Case cases[] = {
        { "https://raw.githubusercontent.com/uBlockOrigin/uAssets/master/filters/filters.txt", true },
        { "https://ublockorigin.github.io/uAssets/filters/privacy.txt", true },
        { "https://raw.githubusercontent.com/uBlockOrigin/uAssets/master/filters/badware.txt", false },
        { "https://raw.githubusercontent.com/uBlockOrigin/uAssets/master/filters/annoyances-others.txt", false },
        { "http://raw.githubusercontent.com/uBlockOrigin/uAssets/master/filters/filters.txt", false },
        { "https://raw.githubusercontent.com/uBlockOrigin/uAssets/master/filters/filters.txt?x=1", false },
        { "https://raw.githubusercontent.com/uBlockOrigin/uAssets/master/filters/filters.txt.evil.example/", false },
        { "https://RAW.githubusercontent.com/uBlockOrigin/uAssets/master/filters/filters.txt", false },
        { "https://easylist.to/easylist/easylist.txt", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(isTrustedListAddress(c.address), c.trusted);
    }
    // An upper bound on the table: a ninth address fails here until the limit is raised on
    // purpose.
    EXPECT_LE(trustedListAddresses().size(), 8u);
}

TEST(TrustedLists, AListIsTrustedOnlyAsAShippedCatalogueEntry)
{
    const std::string filters = "https://raw.githubusercontent.com/uBlockOrigin/uAssets/master/filters/filters.txt";
    MemoryBundle bundle;
    // The key is resource name plus extension, here "safari_rule_list.json". The regional document
    // is left out, so the lookup also has to cope with a missing catalogue.
    bundle.documents[std::string(resourceName(CatalogueKind::category)) + ".json"]
        = encodeCatalogue({ { "general", { listAt(3, filters), listAt(4, "https://a.example/l.txt") } } });
    EXPECT_TRUE(isTrustedList(listAt(3, filters), bundle));
    // Another id under the same address: a list the user added by address.
    EXPECT_FALSE(isTrustedList(listAt(10000, filters), bundle));
    // The shipped entry, but not at a trusted address.
    EXPECT_FALSE(isTrustedList(listAt(4, "https://a.example/l.txt"), bundle));
    // The address is in the table, but no document lists it, and the table alone is not enough.
    EXPECT_FALSE(isTrustedList(listAt(3, filters), MemoryBundle {}));
}

TEST(TrustedLists, TheShippedCatalogueNamesTheUBlockListsThatAreTrusted)
{
    // Read from the source tree: the same documents the app compiles in.
    FolderBundle bundle(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources" / "catalogues");
    int trusted = 0;
    for (CatalogueKind kind : catalogueKinds) {
        MemoryUserDefaults none;
        // value_or returns the catalogue by value, and the loop keeps that temporary alive while
        // it runs.
        for (const SafariRuleList& group : CatalogueStore(kind, none, bundle).readResource().value_or(Catalogue {}))
            for (const SafariRuleItem& item : group.list)
                trusted += isTrustedList(item, bundle) ? 1 : 0;
    }
    // The table's eight addresses are four lists on two hosts each, and the catalogue names each
    // list once. Dropping one of them, or moving it to an address outside the table, lowers the
    // count.
    EXPECT_EQ(trusted, 4);
}

} // namespace
} // namespace velmora
