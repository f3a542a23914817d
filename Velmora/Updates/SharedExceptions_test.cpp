/*
 * Checks which exception lines are shared and in what form, then that they reach the blockers. The
 * first test compares the converted entries of single lines and small texts. The second stores a
 * catalogue and its files, asks blockerSources for two blockers, and rewrites one text to see that
 * the remembered entries are renewed.
 */
#include "Velmora/Updates/SharedExceptions.h"

#include "Velmora/Platform/AllowList.h"
#include "Velmora/Updates/ExtensionFeeds.h"
#include "Velmora/Updates/UpdatesTestSupport.h"

#include <nlohmann/json.hpp>

namespace velmora {
namespace {

using testing::UpdatesFixture;
using testing::writeFile;

// parse throws on malformed JSON, so a broken result fails the test by itself.
nlohmann::json entriesOf(const std::string& text)
{
    return nlohmann::json::parse(sharedExceptionEntries(text));
}

TEST(SharedExceptions, DocumentLevelExceptionsOnlyAndHidingOnesNarrowedToThePage)
{
    struct Case {
        std::string line;
        std::string entries; // the JSON array expected
    };
    // The comparison is between parsed values, so key order and spacing do not matter. The $doc
    // line carries leading blanks and a '\r' to show that lines are trimmed before they are
    // sorted.
    const Case cases[] = {
        { "@@||site.example^$document", R"([{"trigger":{"url-filter":".*","if-domain":["*site.example"]},"action":{"type":"ignore-previous-rules"}}])" },
        { "  @@||site.example^$doc\r", R"([{"trigger":{"url-filter":".*","if-domain":["*site.example"]},"action":{"type":"ignore-previous-rules"}}])" },
        { "@@||ub.example^$urlblock", R"([{"trigger":{"url-filter":".*","if-domain":["*ub.example"]},"action":{"type":"ignore-previous-rules"}}])" },
        { "@@||hide.example^$elemhide",
            R"([{"trigger":{"url-filter":".*","if-domain":["*hide.example"],"resource-type":["document"]},"action":{"type":"ignore-previous-rules"}}])" },
        // Not shared: plain exceptions, blocking rules, cosmetic exceptions,
        // script injection, and generic hiding's exception (at the end of a
        // blocker it would lift the site's own hiding rules too).
        { "@@||gen.example^$generichide", "[]" },
        { "@@||gen.example^$ghide", "[]" },
        { "@@||plain.example^", "[]" },
        { "@@||plain.example^$script,third-party", "[]" },
        { "||ads.example^$document", "[]" },
        { "example.org#@#.banner", "[]" },
        { "@@||js.example^$jsinject", "[]" },
        { "! @@||comment.example^$document", "[]" },
        { "@@$document", "[]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(entriesOf(c.line), nlohmann::json::parse(c.entries));
    }
    // Hostile text stays inside its entry's strings: whatever the converter
    // makes of it, only exceptions come out.
    nlohmann::json hostile = entriesOf("@@||\"],\"action\":{\"type\":\"block\"}}^$document\n@@||x^$elemhide,\"a\":1\n");
    // The converter may reject these lines, so an empty array passes too. Exactly two keys,
    // trigger and action, means that no key from the text got into the entry.
    for (const auto& entry : hostile) {
        EXPECT_EQ(entry["action"], nlohmann::json({ { "type", "ignore-previous-rules" } })) << entry.dump();
        EXPECT_EQ(entry.size(), 2u) << entry.dump();
    }
    // Several, page-wide ones first.
    nlohmann::json both = entriesOf("@@||hide.example^$elemhide\n||ads.example^\n@@||site.example^$document\n");
    // The hiding line comes first in the text but second here, since sharedExceptionEntries adds
    // the page group before the hiding group.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]["trigger"]["if-domain"][0], "*site.example");
    EXPECT_EQ(both[1]["trigger"]["if-domain"][0], "*hide.example");
}

using SharedSources = UpdatesFixture;

TEST_F(SharedSources, EverySwitchedOnListsExceptionsReachEveryBlocker)
{
    // Lists 1 and 2 are switched on and list 3 is off. List 2 is in the trackers group, while the
    // blockers asked below are for general and regional, so its exception has to cross from one
    // blocker to others.
    setStored(CatalogueKind::category, { { "general", { item(1, "/a", true) } }, { "trackers", { item(2, "/a", true), item(3, "/a", false) } } });
    for (int id : { 1, 2, 3 })
        writeFile(paths.container() / (std::to_string(id) + ".json"), "[]");
    // A blocking rule alone gives "[]", so list 1 adds no shared source although it is switched
    // on.
    writeFile(paths.files() / "1.txt", "||ads.example^\n");
    writeFile(paths.files() / "2.txt", "@@||site.example^$document\n");
    writeFile(paths.files() / "3.txt", "@@||off.example^$document\n"); // switched off
    // The allow list supplies the second of the two expected sources, placed after those of the
    // lists.
    AllowList(*userDefaults).add({ "shop.example" });
    for (std::string_view identifier : { "com.vorlet.net.general", "com.vorlet.net.regional" }) {
        SCOPED_TRACE(identifier);
        BlockerSources sources = blockerSources(identifier, paths, *userDefaults, *bundle);
        ASSERT_EQ(sources.shared.size(), 2u);
        EXPECT_EQ(sources.shared[0].title, "the exceptions of List 2");
        EXPECT_NE(sources.shared[0].entries.find("*site.example"), std::string::npos);
        EXPECT_EQ(sources.shared[1].title, "the allow list");
    }
    // A changed text is read again.
    writeFile(paths.files() / "2.txt", "@@||other.example^$document\n@@||more.example^$document\n");
    // The time is pushed five seconds ahead so that it differs from the remembered one even where
    // file times are coarse.
    std::filesystem::last_write_time(paths.files() / "2.txt", std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    BlockerSources again = blockerSources("com.vorlet.net.general", paths, *userDefaults, *bundle);
    // Looks for the second new line's site, which the entries remembered from the first reading
    // cannot contain.
    EXPECT_NE(again.shared[0].entries.find("*more.example"), std::string::npos);
}

} // namespace
} // namespace velmora
