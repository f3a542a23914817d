// The two catalogues shipped with the app.
#include "Velmora/Catalogue/CatalogueDocument.h"
#include "Velmora/Catalogue/CatalogueKind.h"
#include "Velmora/Catalogue/CatalogueStore.h"
#include "Velmora/Platform/Downloader.h"
#include "Velmora/Platform/Localization.h"

#include <gtest/gtest.h>

#include <set>

namespace velmora {
namespace {

// Loads one shipped document the way the app does, from bundle to decoder. Failures are recorded
// with EXPECT because ASSERT macros cannot be used in a function that returns a value; the result
// is then an empty catalogue, which the callers' own checks reject.
Catalogue shipped(CatalogueKind kind)
{
    GResourceBundle bundle;
    auto document = bundle.resource(resourceName(kind), resourceExtension);
    EXPECT_TRUE(document) << resourceName(kind);
    auto decoded = decodeCatalogue(document.value_or(""));
    EXPECT_TRUE(decoded) << (decoded ? "" : decoded.error().message);
    return decoded.value_or(Catalogue {});
}

TEST(CatalogueResources, BothDecodeWithDistinctIdsAndNoEmptyBuiltInList)
{
    // Declared outside the loop so that ids are compared across both catalogues: an id names the
    // list's files, and one used in both would make two lists share <id>.txt.
    std::set<std::int64_t> ids;
    int builtIn = 0;
    int switchedOn = 0;
    for (CatalogueKind kind : catalogueKinds) {
        Catalogue catalogue = shipped(kind);
        // Has to end the test, as front() on an empty vector is undefined.
        ASSERT_FALSE(catalogue.empty());
        // A first list without address would send every stored copy down the carry-over path.
        ASSERT_FALSE(catalogue.front().list.empty());
        EXPECT_FALSE(needsCarryOver(catalogue));
        for (const auto& group : catalogue) {
            SCOPED_TRACE(group.title);
            EXPECT_FALSE(group.list.empty());
            // A text that comes back equal to its key counts as untranslated.
            EXPECT_NE(localized("label_safari_title_" + group.title), "label_safari_title_" + group.title);
            for (const auto& item : group.list) {
                SCOPED_TRACE(item.title);
                EXPECT_TRUE(ids.insert(item.id).second) << "id " << item.id << " is used twice";
                builtIn += item.id == builtInListId;
                switchedOn += item.open;
                EXPECT_TRUE(Downloader::isValidAddress(item.url));
                // rfind with position 0 can match only at the start, so this is a prefix test.
                EXPECT_EQ(item.url.rfind("https://", 0), 0u) << item.url;
                // No lists of commercial blocker makers.
                EXPECT_EQ(item.url.find("adtidy"), std::string::npos);
                EXPECT_EQ(item.url.find("adguard"), std::string::npos);
                EXPECT_EQ(item.url.find("abp-filters"), std::string::npos);
            }
        }
    }
    // The built-in entry would show "always on" while holding no rules.
    EXPECT_EQ(builtIn, 0);
    // The bounds are for both catalogues together, not for each.
    EXPECT_GE(switchedOn, 2);
    EXPECT_LE(switchedOn, 5);
}

TEST(CatalogueResources, CategoryGroupsAreTheSixExtensions)
{
    std::set<std::string> titles;
    for (const auto& group : shipped(CatalogueKind::category))
        titles.insert(group.title);
    // Comparing sets leaves the order of the groups free; a missing, extra or renamed title fails.
    EXPECT_EQ(titles, (std::set<std::string> { "general", "trackers", "annoyances", "mobileWebsites", "adult", "dns" }));
}

TEST(CatalogueKind, NamesKeysAndTitles)
{
    EXPECT_EQ(resourceName(CatalogueKind::category), "safari_rule_list");
    EXPECT_EQ(resourceName(CatalogueKind::regional), "region_rule_list");
    // Stored copies are found under these keys, so renaming one would leave users' saved switches
    // unread.
    EXPECT_EQ(userDefaultsKey(CatalogueKind::category), "kSafariRuleList");
    EXPECT_EQ(userDefaultsKey(CatalogueKind::regional), "kRegionRuleList");
    EXPECT_EQ(titleKey(CatalogueKind::category), "label_tabBar_title_1");
    EXPECT_EQ(titleKey(CatalogueKind::regional), "label_tabBar_title_2");
}

} // namespace
} // namespace velmora
