/*
 * Takes the user's rules through saving, trusting and clearing with real files in a temporary
 * folder, and checks the returned outcome, the files and the recorded reloads against each other.
 * The last test looks at the reading side: which texts the engine is given, in which order and
 * with which trust, as blockers are switched on one after the other.
 */
#include "Velmora/Updates/UserRules.h"

#include "Velmora/Updates/ExtensionFeeds.h"
#include "Velmora/Updates/UpdatePipeline.h"
#include "Velmora/Updates/UpdatesTestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace velmora::testing;
using UserRulesTest = UpdatesFixture;

// Must equal the identifier that UserRules builds from the common prefix and "custom".
const std::string custom = "com.vorlet.net.custom";

TEST_F(UserRulesTest, SavedRulesFeedTheCustomBlockerAndNameEachFailure)
{
    UserRules rules(*services);
    EXPECT_EQ(rules.text(), "");
    UserRules::Outcome outcome = rules.save("||ads.example^\n##.banner\nab\nexample.org#%#window.x = 1;\n");
    EXPECT_TRUE(outcome.stored);
    EXPECT_EQ(outcome.rulesCount, 2); // the wide hiding rule too: the user meant it
    EXPECT_EQ(outcome.errorsCount, 2);
    ASSERT_EQ(outcome.failures.size(), 2u);
    EXPECT_EQ(outcome.failures[0].line, 3u);
    EXPECT_EQ(outcome.failures[0].rule, "ab");
    EXPECT_EQ(outcome.failures[1].line, 4u);
    EXPECT_EQ(outcome.failures[1].reason, R"(invalidRule(message: "Script rules run only from trusted sources"))");

    EXPECT_EQ(rules.text(), "||ads.example^\n##.banner\nab\nexample.org#%#window.x = 1;\n");
    const std::string json = readFile(UserRules::rulesFile(paths));
    // The file holds ads\\.example, the JSON form of the pattern ads\.example.
    EXPECT_NE(json.find("ads\\\\.example"), std::string::npos) << json;
    EXPECT_NE(json.find(".banner"), std::string::npos) << json;
    EXPECT_EQ(blockers->reloads(), std::vector<std::string> { custom });
    EXPECT_EQ(ruleFilesForExtension(custom, paths, *userDefaults, *bundle), std::vector<std::filesystem::path> { UserRules::rulesFile(paths) });
    // check() says the same without storing.
    EXPECT_EQ(rules.check("ab").failures.size(), 1u);
    // The text saved at the start, not "ab": check() must leave the file alone.
    EXPECT_EQ(rules.text(), "||ads.example^\n##.banner\nab\nexample.org#%#window.x = 1;\n");
}

TEST_F(UserRulesTest, TrustIsOffByDefaultAndLetsTheirScriptsRun)
{
    UserRules rules(*services);
    EXPECT_FALSE(rules.trusted());
    // One raw script rule and one trusted-only scriptlet, so both kinds that need trust are
    // covered: 2 errors without it, none with it.
    const std::string text = "example.org#%#window.x = 1;\nexample.org##+js(trusted-set, a, 1)\n";
    EXPECT_EQ(rules.save(text).errorsCount, 2);

    // No text is passed: the outcome is that of the text saved above, converted again.
    UserRules::Outcome trusted = rules.setTrusted(true);
    EXPECT_TRUE(rules.trusted());
    EXPECT_EQ(userDefaults->boolean(UserRules::trustKey), true);
    EXPECT_EQ(trusted.errorsCount, 0);
    EXPECT_TRUE(trusted.failures.empty());

    rules.setTrusted(false);
    // The same text fails again, so check() follows the switch as it stands now.
    EXPECT_EQ(rules.check(text).errorsCount, 2);
}

TEST_F(UserRulesTest, ClearRemovesTheRulesEverywhere)
{
    UserRules rules(*services);
    rules.save("||ads.example^\n");
    // Drops the reload that save() asked for, so the one found below belongs to clear().
    blockers->clearReloads();
    EXPECT_TRUE(rules.clear());
    EXPECT_EQ(rules.text(), "");
    EXPECT_FALSE(std::filesystem::exists(UserRules::rulesFile(paths)));
    EXPECT_FALSE(std::filesystem::exists(paths.userRules()));
    EXPECT_EQ(blockers->reloads(), std::vector<std::string> { custom });
    EXPECT_TRUE(ruleFilesForExtension(custom, paths, *userDefaults, *bundle).empty());
}

TEST_F(UserRulesTest, TheEngineReadsTheListsOfEnabledBlockersOnlyWithTheirTrust)
{
    const std::string trustedAddress = "https://raw.githubusercontent.com/uBlockOrigin/uAssets/master/filters/filters.txt";
    SafariRuleItem ublock = item(2, "", true);
    // This address is on the trusted lists, while the other lists point at the loopback server;
    // only list 2 should therefore be fed as trusted.
    ublock.url = trustedAddress;
    setResource(CatalogueKind::category, { { "general", { item(1, "/a", true), ublock } }, { "trackers", { item(3, "/a", true), item(4, "/a", false) } } });
    // List 4 gets a text too, though it is switched off, so its absence from the feeds cannot come
    // from a missing file.
    for (int id : { 1, 2, 3, 4 })
        writeFile(UpdatePipeline::textFile(paths, id), "||x.example^\n");
    UserRules rules(*services);
    rules.save("||mine.example^\n");
    BrowserSettings settings(paths.browserSettings());

    // Lists 1, 2 and 3 are switched on and the user's text is stored, yet nothing is fed while
    // their blockers are off.
    EXPECT_TRUE(engineFeeds(paths, *userDefaults, *bundle, settings).empty()) << "every blocker is off";

    settings.setEnabled("com.vorlet.net.trackers", true);
    settings.setEnabled(custom, true);
    using Feeds = std::vector<EngineFeed>;
    // Lists 1 and 2 stay out because their blocker is off, list 4 because the list itself is.
    EXPECT_EQ(engineFeeds(paths, *userDefaults, *bundle, settings),
        (Feeds { { UpdatePipeline::textFile(paths, 3), false }, { paths.userRules(), false } }));

    settings.setEnabled("com.vorlet.net.general", true);
    rules.setTrusted(true);
    // The order is general, trackers, then the user's text, although general was enabled last.
    // Trusting the user's rules changes their own flag; lists 1 and 3 stay untrusted.
    EXPECT_EQ(engineFeeds(paths, *userDefaults, *bundle, settings),
        (Feeds { { UpdatePipeline::textFile(paths, 1), false }, { UpdatePipeline::textFile(paths, 2), true },
            { UpdatePipeline::textFile(paths, 3), false }, { paths.userRules(), true } }));
}

} // namespace
} // namespace velmora
