/*
 * Checks the way from catalogue groups to blockers and from there to files. The first test needs
 * no files and only asks for names. The fixture tests set up catalogues and write small rules
 * files by hand, because a list counts only when it is switched on and its file exists. The last
 * one looks at the exceptions that are shared by the blockers.
 */
#include "Velmora/Updates/ExtensionFeeds.h"

#include "Velmora/Platform/AllowList.h"

#include "Velmora/Updates/UpdatesTestSupport.h"

namespace velmora {
namespace {

using testing::UpdatesFixture;
using testing::writeFile;

TEST(ExtensionFeeds, GroupsFeedTheExtensionOfTheirName)
{
    struct Case {
        CatalogueKind kind;
        const char* group;
        // Empty when the group must feed no blocker.
        std::optional<std::string> extension;
    };
    const Case cases[] = {
        { CatalogueKind::category, "general", "com.vorlet.net.general" },
        { CatalogueKind::category, "mobileWebsites", "com.vorlet.net.mobileWebsites" },
        { CatalogueKind::category, "dns", "com.vorlet.net.dns" },
        { CatalogueKind::category, "regional", std::nullopt }, // only the regional catalogue feeds it
        { CatalogueKind::category, "custom", std::nullopt },
        { CatalogueKind::category, "General", std::nullopt },
        { CatalogueKind::category, "", std::nullopt },
        { CatalogueKind::regional, "westernEurope", "com.vorlet.net.regional" },
        { CatalogueKind::regional, "general", "com.vorlet.net.regional" },
    };
    for (const Case& c : cases) {
        // Names the group in a failure message, since all cases share one expectation.
        SCOPED_TRACE(c.group);
        EXPECT_EQ(extensionForGroup(c.kind, c.group), c.extension);
    }
}

using RuleFiles = UpdatesFixture;

TEST_F(RuleFiles, SwitchedOnListsWithRulesFilesInCatalogueOrder)
{
    // Category: stored copy; regional: never stored, so its resource counts.
    setStored(CatalogueKind::category,
        { { "general", { item(3, "/a", true), item(1, "/a", true), item(2, "/a", false), item(4, "/a", true) } },
            { "trackers", { item(5, "/a", true) } }, { "general", { item(6, "/a", true) } } });
    // The two regional groups have different titles but must both end up in the one regional
    // blocker.
    setResource(CatalogueKind::regional, { { "asia", { item(7, "/a", true), item(8, "/a", false) } }, { "europe", { item(9, "/a", true) } } });
    // List 2 and list 8 get a file although they are off, so their absence below can only come
    // from the switch.
    for (int id : { 1, 2, 3, 5, 6, 7, 8, 9 }) // no file for list 4
        writeFile(paths.container() / (std::to_string(id) + ".json"), "[]");
    // Reduces paths to file names, so the expectations do not depend on the fixture's folder.
    auto names = [&](std::string_view identifier) {
        std::vector<std::string> files;
        for (const auto& file : ruleFilesForExtension(identifier, paths, *userDefaults, *bundle))
            files.push_back(file.filename().string());
        return files;
    };
    using Names = std::vector<std::string>;
    // The general groups hold 3, 1, 2, 4 and, after trackers, 6. List 2 is off and list 4 has no
    // file, which leaves 3, 1, 6 in catalogue order, not sorted by id.
    EXPECT_EQ(names("com.vorlet.net.general"), (Names { "3.json", "1.json", "6.json" }));
    EXPECT_EQ(names("com.vorlet.net.trackers"), (Names { "5.json" }));
    EXPECT_EQ(names("com.vorlet.net.regional"), (Names { "7.json", "9.json" }));
    // No rules of the user's own and no list added by address, so nothing feeds it.
    EXPECT_EQ(names("com.vorlet.net.custom"), Names {});
    EXPECT_EQ(names("com.vorlet.net.adult"), Names {});
}

TEST_F(RuleFiles, EveryBlockerEndsWithTheAllowList)
{
    setStored(CatalogueKind::category, { { "general", { item(1, "/a", true) } } });
    writeFile(paths.container() / "1.json", "[]");
    // Taken before the host is added, to show that the list alone brings no shared source.
    EXPECT_TRUE(blockerSources("com.vorlet.net.general", paths, *userDefaults, *bundle).shared.empty());
    AllowList(*userDefaults).add({ "shop.example" });
    // The custom blocker has no lists here, yet it must carry the allow list just the same.
    for (std::string_view identifier : { "com.vorlet.net.general", "com.vorlet.net.custom" }) {
        SCOPED_TRACE(identifier);
        BlockerSources sources = blockerSources(identifier, paths, *userDefaults, *bundle);
        ASSERT_EQ(sources.shared.size(), 1u);
        // The quotes are part of the search, so the pattern has to be a complete JSON string.
        EXPECT_NE(sources.shared[0].entries.find("\"*shop.example\""), std::string::npos);
    }
    BlockerSources general = blockerSources("com.vorlet.net.general", paths, *userDefaults, *bundle);
    ASSERT_EQ(general.lists.size(), 1u);
    EXPECT_EQ(general.lists[0].title, "List 1");
}

} // namespace
} // namespace velmora
