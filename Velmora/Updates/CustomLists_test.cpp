/*
 * Exercises adding, refusing and removing lists against the fixture's server, store and folder.
 * The helper add() turns the callback into a return value by running the main queue, so the tests
 * read as plain sequences. The first test is one long story in which each step relies on the store
 * left by the step before: two adds, the feeds they give, a duplicate, a removal and one more add.
 * The second checks that refused addresses leave nothing behind, and the last feeds header texts
 * straight to titleOf().
 */
#include "Velmora/Updates/CustomLists.h"

#include "Velmora/Catalogue/CustomListStore.h"
#include "Velmora/Platform/BrowserSettings.h"
#include "Velmora/Updates/ExtensionFeeds.h"
#include "Velmora/Updates/ListRefresher.h"
#include "Velmora/Updates/UpdatePipeline.h"
#include "Velmora/Updates/UpdatesTestSupport.h"

namespace velmora {
namespace {

using testing::readFile;
using namespace std::chrono_literals;

const std::string custom = "com.vorlet.net.custom";

struct CustomListsTest : testing::UpdatesFixture {
    CustomListsTest()
    {
        // One list with a header title, a blocking rule and a script rule, so that naming,
        // conversion and trust can all be checked on it.
        server.route("/mine.txt", { 200, "[Adblock Plus 2.0]\n! Title: My list\n||mine.example^\nexample.org#%#window.x = 1;\n" });
        server.route("/untitled.txt", { 200, "||other.example^\n" });
        // Answers with status 200, so it is the content that gets it refused, not the status.
        server.route("/portal", { 200, "<!DOCTYPE html><html><body>Log in first</body></html>", { { "Content-Type", "text/html" } } });
    }
    CustomLists::Added add(const std::string& address, const std::string& title = "")
    {
        // Empty until the callback has run, which keeps "no answer yet" apart from an answer that
        // is an error.
        std::optional<CustomLists::Added> added;
        CustomLists(*services).add(address, title, [&](CustomLists::Added result) { added = std::move(result); });
        EXPECT_TRUE(runMainQueueUntil([&] { return added.has_value(); }, 20s));
        return added.value_or(std::unexpected("no answer"));
    }
    std::vector<SafariRuleItem> stored() const { return CustomListStore(*userDefaults).lists(); }
};

TEST_F(CustomListsTest, AddedListIsStoredOnAndFeedsTheCustomBlockerAndTheEngine)
{
    CustomLists::Added first = add(server.url("/mine.txt"));
    ASSERT_TRUE(first) << first.error();
    // An empty store hands out 10000 first; the file checks below count on this number.
    EXPECT_EQ(first->id, 10000);
    EXPECT_EQ(first->title, "My list") << "named by its header";
    EXPECT_TRUE(first->open);
    // The blanks around the address must be gone in the stored url, which is compared below.
    CustomLists::Added second = add("  " + server.url("/untitled.txt") + " ", "Mine too");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->id, 10001);
    EXPECT_EQ(second->title, "Mine too");
    EXPECT_EQ(second->url, server.url("/untitled.txt"));
    EXPECT_EQ(stored(), (std::vector<SafariRuleItem> { *first, *second }));
    // One reload for each successful add, and of no other blocker.
    EXPECT_EQ(blockers->reloads(), (std::vector<std::string> { custom, custom }));

    // The custom blocker merges both; the engine reads their texts, untrusted.
    EXPECT_EQ(ruleFilesForExtension(custom, paths, *userDefaults, *bundle),
        (std::vector<std::filesystem::path> { UpdatePipeline::rulesFile(paths, 10000), UpdatePipeline::rulesFile(paths, 10001) }));
    // The literal stands for mine\\.example in the file: the escaped dot of a regular expression,
    // with its backslash doubled by JSON.
    EXPECT_NE(readFile(UpdatePipeline::rulesFile(paths, 10000)).find("mine\\\\.example"), std::string::npos);
    BrowserSettings settings(folder / "browser.ini");
    // engineFeeds() skips blockers that are not enabled, so without this the feeds would be empty.
    settings.setEnabled(custom, true);
    auto feeds = engineFeeds(paths, *userDefaults, *bundle, settings);
    ASSERT_EQ(feeds.size(), 2u);
    // The false is the trust flag: the list may not run scripts although its text holds a script
    // rule.
    EXPECT_EQ(feeds[0], (EngineFeed { UpdatePipeline::textFile(paths, 10000), false }));

    // Refreshed with the others; a due refresh leaves them alone while fresh.
    auto refresher = ListRefresher::shared(*services);
    EXPECT_EQ(refresher->workList(ListRefresher::Scope::switchedOn).size(), 2u);
    EXPECT_TRUE(refresher->workList(ListRefresher::Scope::due).empty());

    // Added twice: refused.
    CustomLists::Added again = add(server.url("/mine.txt"));
    // Must be an ASSERT, since error() may only be read when there is no value.
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "This filter list is added already.");

    // Removed: gone from the store, its files and the blocker.
    EXPECT_TRUE(CustomLists(*services).remove(10000));
    // The second removal finds no such id any more and reports that.
    EXPECT_FALSE(CustomLists(*services).remove(10000));
    EXPECT_EQ(stored(), (std::vector<SafariRuleItem> { *second }));
    EXPECT_FALSE(std::filesystem::exists(UpdatePipeline::rulesFile(paths, 10000)));
    EXPECT_FALSE(std::filesystem::exists(UpdatePipeline::textFile(paths, 10000)));
    EXPECT_EQ(ruleFilesForExtension(custom, paths, *userDefaults, *bundle),
        (std::vector<std::filesystem::path> { UpdatePipeline::rulesFile(paths, 10001) }));
    // List 10001 is still stored, so the next id is 10002 although 10000 is free again.
    EXPECT_EQ(add(server.url("/mine.txt"))->id, 10002) << "ids are not reused while a later one exists";
}

TEST_F(CustomListsTest, WhatIsNoFilterListOrNoWebAddressIsRefused)
{
    struct Case {
        const char* what;
        std::string address;
        std::string reason; // its start
        // Whether the server sees a request at all: false for addresses that are refused before
        // any download.
        bool requested;
    };
    const Case cases[] = {
        { "a web page", server.url("/portal"), "not a filter list", true },
        { "an error", server.url("/gone.txt"), "HTTP 404", true },
        { "a file", "file:///etc/passwd", "Only http and https addresses can be added.", false },
        { "ftp", "ftp://127.0.0.1/list.txt", "Only http and https addresses can be added.", false },
        { "no address", "easylist", "Only http and https addresses can be added.", false },
        { "empty", "", "Only http and https addresses can be added.", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted anew for each case, because the server's total keeps growing through the loop.
        int before = server.totalRequests();
        CustomLists::Added added = add(c.address);
        ASSERT_FALSE(added);
        // rfind() from position 0 matches at the start only, so the reason may go on after the
        // expected words.
        EXPECT_EQ(added.error().rfind(c.reason, 0), 0u) << added.error();
        EXPECT_EQ(server.totalRequests() > before, c.requested);
    }
    EXPECT_TRUE(stored().empty());
    // The store stayed empty throughout, so 10000 is the id every downloaded case worked under.
    EXPECT_FALSE(std::filesystem::exists(UpdatePipeline::textFile(paths, 10000)));
    EXPECT_FALSE(std::filesystem::exists(UpdatePipeline::rulesFile(paths, 10000)));
    EXPECT_TRUE(blockers->reloads().empty());
}

TEST(CustomListTitle, FromTheHeaderOnly)
{
    // The line ends in "\r\n"; the carriage return must not become part of the title.
    EXPECT_EQ(CustomLists::titleOf("[Adblock Plus 2.0]\n! Title: Shops\r\n||a.example^\n"), "Shops");
    EXPECT_EQ(CustomLists::titleOf("! title:   Lower case  \n"), "Lower case");
    EXPECT_EQ(CustomLists::titleOf("||a.example^\n! Title: Too late\n"), "");
    EXPECT_EQ(CustomLists::titleOf(""), "");
    // 500 characters go in and 120 come out, the longest title that is returned.
    EXPECT_EQ(CustomLists::titleOf("! Title: " + std::string(500, 'x') + "\n").size(), 120u);
}

} // namespace
} // namespace velmora
