/*
 * Runs the download and conversion steps mostly through their blocking forms, against a loopback
 * server and a temporary folder, and checks the version parsing and the result messages as plain
 * tables. One download goes through the queued form, to see when and on which thread its
 * completion runs. Where a failed step must leave a file alone, the test writes an earlier one
 * first and reads it back afterwards. The clean-up test ages its files by hand, because age
 * decides what goes.
 */
#include "Velmora/Updates/UpdatePipeline.h"

#include "Velmora/Updates/UpdatesTestSupport.h"

#include <nlohmann/json.hpp>

#include <thread>

namespace velmora {
namespace {

using testing::UpdatesFixture;
using testing::readFile;
using testing::writeFile;

TEST(UpdatePipeline, VersionNumberKeepsTwoParts)
{
    struct Case {
        const char* text;
        double number;
    };
    // A third part is dropped, so "16.4.1" gives 16.4. A part that is not wholly a number spoils
    // the whole version: "16.x" gives 14.0, not 16.0, and so does "16.4beta".
    for (const Case& c : { Case { "15.7.2", 15.7 }, Case { "16.4", 16.4 }, Case { "16.4.1", 16.4 }, Case { "17.0", 17.0 },
             Case { "18", 18.0 }, Case { "", 14.0 }, Case { "abc", 14.0 }, Case { "16.x", 14.0 }, Case { "16.4beta", 14.0 } }) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(UpdatePipeline::versionNumber(c.text), c.number);
    }
}

TEST(UpdatePipeline, ResultMessages)
{
    using Kind = UpdateResultMessage::Kind;
    struct Case {
        long long succeeded, failed;
        Kind kind;
        std::string text;
        double delay;
    };
    // One success is enough for the success kind: 1/1 shows both lines for 1.5 seconds, and only
    // 0/1 and 0/4 become errors, at 1.0. A count of one has its own wording without a digit, and
    // 0/0 gives no message at all.
    const Case cases[] = {
        { 0, 0, Kind::none, "", 0 },
        { 1, 0, Kind::success, "The filter list is up to date.", 1.5 },
        { 2, 0, Kind::success, "2 filter lists are up to date.", 1.5 },
        { 3, 2, Kind::success, "3 filter lists are up to date.\n2 filter lists could not be updated.", 1.5 },
        { 1, 1, Kind::success, "The filter list is up to date.\nOne filter list could not be updated.", 1.5 },
        { 0, 1, Kind::error, "One filter list could not be updated.", 1.0 },
        { 0, 4, Kind::error, "4 filter lists could not be updated.", 1.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.succeeded) + "/" + std::to_string(c.failed));
        UpdateResultMessage message = updateResultMessage(c.succeeded, c.failed);
        EXPECT_EQ(message.kind, c.kind);
        EXPECT_EQ(message.text, c.text);
        EXPECT_DOUBLE_EQ(message.delay, c.delay);
    }
}

using DownloadRule = UpdatesFixture;

TEST_F(DownloadRule, OutcomesOfTheReply)
{
    // What a server may answer instead of a list; none of it replaces the
    // earlier text, and the failure names the list and the reason.
    server.route("/portal.txt", { 200, "\n  <!DOCTYPE html><html><body><a href=\"/login\">Log in</a></body></html>", { { "Content-Type", "text/html" } } });
    // The page starts with a UTF-8 byte order mark, and its second line is none of the known
    // comment forms. A search for rule lines alone would accept it, so the markup has to be
    // recognised behind the mark.
    server.route("/login.txt", { 200, "\xEF\xBB\xBF<html>\n<p>||not-a-rule^</p>\n</html>\n" });
    server.route("/empty.txt", { 200, "" });
    // Whitespace alone counts as an empty body and gets the same reason as "/empty.txt".
    server.route("/blank.txt", { 200, " \r\n\n\t\n" });
    // Holds each comment form, a lone "#" included, and no rule.
    server.route("/comments.txt", { 200, "[Adblock Plus 2.0]\n! Title: Nothing yet\n# a hosts-style comment\n#\n" });
    // "##.banner" starts with "#" as well but is a rule, and it ends without a newline; one such
    // line makes the text a list.
    server.route("/one-rule.txt", { 200, "! Title: One\n##.banner" });
    // The content is a valid list, so only the time it takes can fail it. The expected reason
    // names the 3 seconds that the fixture gives its Downloader.
    server.route("/trickle.txt", testing::Response::trickling(testing::listFor("slow.example") + "! padding that takes the trickle past the limit\n", std::chrono::milliseconds(100)));
    UpdatePipeline pipeline(*services);
    struct Case {
        const char* path;
        const char* reason; // empty: written
    };
    // "/ads.txt", "/gone.txt" and "/latin1.txt" are routed by the fixture. "/gone.txt" sends a web
    // page with its 404, and the reason must be the status, not the page.
    const Case cases[] = {
        { "/ads.txt", "" },
        { "/one-rule.txt", "" },
        { "/gone.txt", "HTTP 404" },
        { "/latin1.txt", "not a filter list (the text is not UTF-8)" },
        { "/portal.txt", "not a filter list (the server sent a web page)" },
        { "/login.txt", "not a filter list (the server sent a web page)" },
        { "/empty.txt", "the server sent an empty list" },
        { "/blank.txt", "the server sent an empty list" },
        { "/comments.txt", "not a filter list (no rule in it)" },
        { "/trickle.txt", "the download took longer than 3 seconds" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SafariRuleItem list = item(5, c.path);
        auto textFile = UpdatePipeline::textFile(paths, 5);
        // Written anew for each case, since all share id 5: after a success the file holds that
        // download, and the next failure would be compared with the wrong text.
        writeFile(textFile, "earlier text\n");
        StepResult result = pipeline.downloadRuleNow(list);
        // Tests the first character: an empty reason means that the download should succeed.
        if (*c.reason) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().text(), "List 5: " + std::string(c.reason));
            EXPECT_EQ(readFile(textFile), "earlier text\n");
        } else {
            ASSERT_TRUE(result) << result.error().text();
            EXPECT_EQ(*result, textFile);
            EXPECT_NE(readFile(textFile), "earlier text\n");
        }
    }
    // No temporary files left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(paths.files()))
        ++files;
    // Every case wrote the same 5.txt, so a second entry could only be something a write left
    // beside it.
    EXPECT_EQ(files, 1);
}

TEST_F(DownloadRule, ListsWithoutAnAddressFailWithoutARequest)
{
    UpdatePipeline pipeline(*services);
    for (std::string url : { "", "not an address", "www.example.com/list.txt" }) {
        SCOPED_TRACE(url);
        SafariRuleItem list = item(6, "");
        // Set directly, because item() would put the server's address in front of a path.
        list.url = url;
        EXPECT_FALSE(pipeline.downloadRuleNow(list));
    }
    // The refusal has to come before the network: not even a failed request may reach the server.
    EXPECT_EQ(server.totalRequests(), 0);
    EXPECT_FALSE(std::filesystem::exists(UpdatePipeline::textFile(paths, 6)));
}

TEST_F(DownloadRule, MissingFilesDirectoryIsAFailure)
{
    // With the folder gone the step must report a failure; it is not expected to create the folder
    // again.
    std::filesystem::remove_all(paths.files());
    EXPECT_FALSE(UpdatePipeline(*services).downloadRuleNow(item(7, "/ads.txt")));
}

TEST_F(DownloadRule, CompletionArrivesOnTheMainQueue)
{
    UpdatePipeline pipeline(*services);
    auto mainThread = std::this_thread::get_id();
    int delivered = 0;
    bool onMain = false;
    std::optional<std::filesystem::path> file;
    // The completion captures locals by reference, so the test has to run the main queue until it
    // has been delivered before it returns.
    pipeline.downloadRule(item(8, "/ads.txt"), [&](StepResult result) {
        onMain = std::this_thread::get_id() == mainThread;
        if (result)
            file = *result;
        ++delivered;
    });
    // This does not race with the download: the main queue runs on this thread, and nothing runs
    // it before the next line.
    EXPECT_EQ(delivered, 0);
    ASSERT_TRUE(runMainQueueUntil([&] { return delivered > 0; }));
    EXPECT_TRUE(onMain);
    // `file` stays empty when the step failed, so this also checks that it succeeded.
    EXPECT_EQ(file, UpdatePipeline::textFile(paths, 8));
}

using ConvertRule = UpdatesFixture;

TEST_F(ConvertRule, WritesTheConvertedRulesIntoTheContainer)
{
    auto textFile = paths.files() / "9.txt";
    // CRLF and LF line ends, a blank line and a malformed rule in one text: a bad line must not
    // fail the list as a whole.
    writeFile(textFile, "||ads.example^\r\n\n##.banner\ninvalid rule $$$ option=\n");
    auto rules = UpdatePipeline(*services).convertRuleNow(textFile, item(9, "/ads.txt"));
    ASSERT_TRUE(rules);
    EXPECT_EQ(*rules, paths.container() / "9.json");
    auto json = nlohmann::json::parse(readFile(*rules));
    ASSERT_TRUE(json.is_array());
    // The blocker's pattern is ads\.example. JSON doubles the backslash and the C++ literal
    // doubles it again, hence four here.
    EXPECT_NE(json.dump().find("ads\\\\.example"), std::string::npos) << json.dump();
}

TEST_F(ConvertRule, FailuresLeaveTheEarlierRulesFile)
{
    UpdatePipeline pipeline(*services);
    // Compared as bytes only, so it need not be valid JSON.
    writeFile(paths.container() / "10.json", "[earlier]");
    EXPECT_FALSE(pipeline.convertRuleNow(paths.files() / "missing.txt", item(10, "/ads.txt")));
    EXPECT_EQ(readFile(paths.container() / "10.json"), "[earlier]");

    // A container that cannot be a folder.
    std::filesystem::remove_all(paths.container());
    // A plain file now stands where the folder should be, so the write must fail although the text
    // itself converts.
    writeFile(paths.container(), "not a folder");
    writeFile(paths.files() / "10.txt", "||ads.example^\n");
    EXPECT_FALSE(pipeline.convertRuleNow(paths.files() / "10.txt", item(10, "/ads.txt")));
}

TEST_F(ConvertRule, TemporaryFilesOfAKilledWriteGoAtTheNextStart)
{
    // Five minutes is well past the one minute after which a leftover may go.
    auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    // All six files are equally old, so only their names decide. Those with a six-character ending
    // after the real name go; "1.txt", "1.json" and "notes.backup1", whose ending has seven
    // characters, stay.
    for (auto file : { paths.files() / "1.txt", paths.files() / "1.txt.5OTJ13", paths.container() / "1.json.AB12cd",
             paths.container() / "1.json", paths.engineCache() / "engine.json.x0x0x0", paths.files() / "notes.backup1" }) {
        writeFile(file, "x");
        std::filesystem::last_write_time(file, old);
    }
    // Has the name of a temporary file but keeps its fresh time, so its age alone must save it.
    writeFile(paths.container() / "2.json.QWERTY", "a write still running");
    UpdatePipeline::removeLeftoverFiles(paths);
    EXPECT_FALSE(std::filesystem::exists(paths.files() / "1.txt.5OTJ13"));
    EXPECT_FALSE(std::filesystem::exists(paths.container() / "1.json.AB12cd"));
    EXPECT_FALSE(std::filesystem::exists(paths.engineCache() / "engine.json.x0x0x0"));
    for (auto kept : { paths.files() / "1.txt", paths.container() / "1.json", paths.container() / "2.json.QWERTY", paths.files() / "notes.backup1" })
        EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
}

TEST_F(ConvertRule, ReloadAllAsksForTheEightExtensionsInOrder)
{
    UpdatePipeline(*services).reloadAllBlockers();
    // Compares the whole vector, so a missing, repeated or reordered extension fails the test.
    EXPECT_EQ(blockers->reloads(), (std::vector<std::string> { "com.vorlet.net.general", "com.vorlet.net.trackers",
                                       "com.vorlet.net.annoyances", "com.vorlet.net.mobileWebsites", "com.vorlet.net.adult",
                                       "com.vorlet.net.dns", "com.vorlet.net.regional", "com.vorlet.net.custom" }));
}

} // namespace
} // namespace velmora
