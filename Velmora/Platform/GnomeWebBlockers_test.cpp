/*
 * Takes GNOME Web's side through its life on a memory backend: switch blockers on, write and
 * publish their files, switch them off, then compare the key, the files on disk and the saved
 * settings with what is expected. The class under test and the fixture hold separate GSettings
 * objects on one backend, so key() and adblock() see what GNOME Web would read. The order matters:
 * switching on comes before publishing, because a blocker that is off gets nothing published. Two
 * tests also record the key at each change, since a list that is empty for a moment leaves no
 * trace in the end state.
 */
#include "Velmora/Platform/GnomeWebBlockers.h"

#include "Velmora/Platform/GnomeWebTestSupport.h"

#include <fstream>
#include <functional>

namespace velmora {
namespace {

using namespace gnome_web_testing;

TEST(GnomeWebBlockers, WithoutGnomeWebsSchemaThereIsNoSide)
{
    // A machine's schemas without GNOME Web's.
    auto empty = freshFolder();
    // The schema compiler writes no output for a folder without schema files, so one unrelated
    // schema is put there to get a source that loads but lacks GNOME Web. The temporary stream
    // closes at the end of the statement, so the file is complete before the compiler runs.
    std::ofstream(empty / "org.example.Other.gschema.xml")
        << R"(<schemalist><schema id="org.example.Other" path="/org/example/other/"><key name="on" type="b"><default>true</default></key></schema></schemalist>)";
    // This checks that the compiler could be started, not its exit status. A failed compile shows
    // in the next assertion, where the source comes back null.
    ASSERT_TRUE(g_spawn_command_line_sync(("glib-compile-schemas " + empty.string()).c_str(), nullptr, nullptr, nullptr, nullptr));
    // The null parent keeps the lookup inside this folder. With the default source as parent, an
    // installed GNOME Web would be found and the test would depend on the machine.
    GSettingsSchemaSource* none = g_settings_schema_source_new_from_directory(empty.c_str(), nullptr, FALSE, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(GnomeWebBlockers::isInstalled(none));
    EXPECT_EQ(GnomeWebBlockers::open(AppPaths::underFolder(empty), nullptr, none), nullptr);
    g_settings_schema_source_unref(none);
}

// Runs the same cycle from three starting states. The trackers blocker stays on without a file
// while general goes off, which separates "no file left" (the key names the placeholder list) from
// "no blocker left" (the user's keys come back).
TEST_F(GnomeWebFixture, TheLastSwitchOffPutsGnomeWebsKeysBackAsTheyWere)
{
    struct Case {
        const char* name;
        // Nothing and an empty vector are different cases: the first leaves the key without a user
        // value, the second stores an empty list that has to come back as a stored empty list.
        std::optional<std::vector<std::string>> userFilters; // nothing: never set, GNOME Web's default
        std::optional<bool> userAdblock;
    };
    for (const Case& c : { Case { "defaults", std::nullopt, std::nullopt },
             Case { "the user's own", std::vector<std::string> { "file:///mine.json", "https://example.org/list.json" }, false },
             Case { "an empty list", std::vector<std::string> {}, true } }) {
        SCOPED_TRACE(c.name);
        // The cases share one backend, so both keys are reset first. Otherwise the values restored
        // at the end of one case would count as set by the user in the next.
        g_settings_reset(epiphany, "content-filters");
        g_settings_reset(web, "enable-adblock");
        if (c.userFilters) {
            std::vector<const char*> list;
            for (const auto& address : *c.userFilters)
                list.push_back(address.c_str());
            // g_settings_set_strv() reads up to a null pointer. For the empty list the array holds
            // just that terminator, which stores a list of no addresses.
            list.push_back(nullptr);
            g_settings_set_strv(epiphany, "content-filters", list.data());
        }
        if (c.userAdblock)
            g_settings_set_boolean(web, "enable-adblock", *c.userAdblock);
        // key() gives the effective value, the schema's default included, so comparing it later
        // cannot tell a reset key from one set to the default. The keySet() check at the end
        // covers that difference.
        std::vector<std::string> before = key();
        bool adblockBefore = adblock();

        auto gnomeWeb = open();
        ASSERT_NE(gnomeWeb, nullptr);
        ASSERT_TRUE(gnomeWeb->setSwitchedOn(general, true));
        ASSERT_TRUE(gnomeWeb->setSwitchedOn(trackers, true));
        EXPECT_TRUE(adblock());
        auto file = publish(*gnomeWeb, general, rules({ "ads" }), 1);
        // With 0 entries no file is written, so the fixture publishes nothing for trackers and the
        // key keeps general's address alone.
        publish(*gnomeWeb, trackers, "[]", 0);
        // Only Velmora's files: GNOME Web's own (or the user's earlier) list would block on its own terms.
        EXPECT_EQ(key(), std::vector<std::string> { GnomeWebBlockers::addressOf(file) });
        EXPECT_TRUE(gnomeWeb->isEnabled(general));
        EXPECT_TRUE(gnomeWeb->isEnabled(trackers)) << "a blocker without entries has nothing to block with";
        EXPECT_FALSE(gnomeWeb->isEnabled(dns));

        // One blocker is still on after this, so nothing is restored yet and `enable-adblock`
        // stays on.
        ASSERT_TRUE(gnomeWeb->setSwitchedOn(general, false));
        EXPECT_EQ(key(), std::vector<std::string> { GnomeWebBlockers::addressOf(gnomeWeb->nothingToBlockFile()) })
            << "trackers, still on, has no file: never an empty list";
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_TRUE(adblock()) << "trackers is still on";

        ASSERT_TRUE(gnomeWeb->setSwitchedOn(trackers, false));
        EXPECT_EQ(key(), before);
        EXPECT_EQ(keySet(), c.userFilters.has_value()) << "a key never set follows GNOME Web's default again";
        EXPECT_EQ(adblock(), adblockBefore);
        // The placeholder list has to go as well, not just the blockers' own files.
        EXPECT_TRUE(filesIn(paths->gnomeWeb()).empty());
        EXPECT_FALSE(GnomeWebBlockers::anySwitchedOn(*paths));
    }
}

// GNOME Web keeps the filters it has when it sees its list go empty, and
// then keeps them beside its own list: the last switch off moves the key
// from Velmora's files to the user's own list in one change.
TEST_F(GnomeWebFixture, TheLastSwitchOffNeverShowsGnomeWebAnEmptyList)
{
    const char* own[] = { "file:///mine.json", nullptr };
    g_settings_set_strv(epiphany, "content-filters", own);
    auto gnomeWeb = open();
    ASSERT_NE(gnomeWeb, nullptr);
    ASSERT_TRUE(gnomeWeb->setSwitchedOn(general, true));
    publish(*gnomeWeb, general, rules({ "ads" }), 1);

    // The key at each change, as GNOME Web reads it (the signal comes at once).
    struct Recorder {
        decltype(this) fixture;
        std::vector<std::vector<std::string>> seen;
    } recorder { this, {} };
    // The unary plus turns the lambda into a plain function pointer, as G_CALLBACK needs, so it
    // can capture nothing and gets the recorder through the data pointer. Connecting after
    // publish() leaves just the changes of the switch-off in the record.
    gulong handler = g_signal_connect(epiphany, "changed::content-filters", G_CALLBACK(+[](GSettings*, gchar*, gpointer data) {
        auto* recorder = static_cast<Recorder*>(data);
        recorder->seen.push_back(recorder->fixture->key());
    }), &recorder);
    ASSERT_TRUE(gnomeWeb->setSwitchedOn(general, false));
    // The handler holds the address of a local variable, so it is disconnected before that goes
    // out of scope.
    g_signal_handler_disconnect(epiphany, handler);
    // Exactly one change is allowed. Clearing Velmora's address first and then writing the user's
    // list would record two, the first of them empty.
    EXPECT_EQ(recorder.seen, std::vector<std::vector<std::string>> { { "file:///mine.json" } });
}

TEST_F(GnomeWebFixture, ANewVersionGetsANewNameAndTheOldFileGoesOnceTheKeyMovedOn)
{
    auto gnomeWeb = open();
    ASSERT_NE(gnomeWeb, nullptr);
    ASSERT_TRUE(gnomeWeb->setSwitchedOn(general, true));
    ASSERT_TRUE(gnomeWeb->setSwitchedOn(dns, true));
    std::string first = rules({ "ads" });
    auto firstFile = publish(*gnomeWeb, general, first, 1);
    auto dnsFile = publish(*gnomeWeb, dns, rules({ "tracker" }), 1);
    EXPECT_EQ(readWholeFile(firstFile), first);
    EXPECT_EQ(key(), (std::vector<std::string> { GnomeWebBlockers::addressOf(firstFile), GnomeWebBlockers::addressOf(dnsFile) }));

    // The same bytes: the same name, the key unchanged (GNOME Web does not recompile).
    EXPECT_EQ(publish(*gnomeWeb, general, first, 1), firstFile);
    // One file for general and one for dns: publishing the same bytes again adds no third.
    EXPECT_EQ(filesIn(paths->gnomeWeb()).size(), 2u);

    std::string second = rules({ "ads", "more-ads" });
    auto secondFile = publish(*gnomeWeb, general, second, 2);
    EXPECT_NE(secondFile, firstFile);
    EXPECT_EQ(readWholeFile(secondFile), second);
    EXPECT_FALSE(std::filesystem::exists(firstFile));
    EXPECT_EQ(key(), (std::vector<std::string> { GnomeWebBlockers::addressOf(secondFile), GnomeWebBlockers::addressOf(dnsFile) }))
        << "blockers keep their order";

    // No entries: no file, left out of the key; never an empty list for GNOME Web to choke on.
    auto none = GnomeWebBlockers::writeBlockerFile(*paths, general, "[]", 0);
    // There are two layers to check: the outer result says that nothing failed, the inner optional
    // that there is no file to name.
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
    gnomeWeb->publish(general, *none);
    EXPECT_EQ(key(), std::vector<std::string> { GnomeWebBlockers::addressOf(dnsFile) });
    EXPECT_EQ(filesIn(paths->gnomeWeb()), std::vector<std::string> { dnsFile.filename().string() });

    // A merge that finishes after its blocker was switched off publishes nothing.
    ASSERT_TRUE(gnomeWeb->setSwitchedOn(dns, false));
    // Writing does not depend on the switch, so the file does exist here. It is publish() that
    // finds dns switched off and removes it.
    auto late = GnomeWebBlockers::writeBlockerFile(*paths, dns, rules({ "late" }), 1);
    ASSERT_TRUE(late.has_value() && late->has_value());
    gnomeWeb->publish(dns, *late);
    EXPECT_EQ(filesIn(paths->gnomeWeb()), std::vector<std::string> { "nothing-to-block.json" }) << "general, still on, has no file";
}

// Follows three kinds of address through a publish: the list saved at the first switch-on,
// Velmora's own, and one added while Velmora feeds the key. The last switch-off then writes the
// saved list back as it was, without the address added meanwhile.
TEST_F(GnomeWebFixture, AddressesTheUserAddsMeanwhileStayAndTheOriginalOnesStayOut)
{
    const char* original[] = { "https://easylist.example/min.json", nullptr };
    g_settings_set_strv(epiphany, "content-filters", original);
    auto gnomeWeb = open();
    ASSERT_TRUE(gnomeWeb->setSwitchedOn(general, true));
    auto file = publish(*gnomeWeb, general, rules({ "ads" }), 1);
    // Kept in a variable because the array below stores a pointer into it.
    std::string ours = GnomeWebBlockers::addressOf(file);
    const char* withTheUsers[] = { ours.c_str(), "file:///home/me/mine.json", nullptr };
    g_settings_set_strv(epiphany, "content-filters", withTheUsers);

    auto next = publish(*gnomeWeb, general, rules({ "ads", "other" }), 2);
    EXPECT_EQ(key(), (std::vector<std::string> { GnomeWebBlockers::addressOf(next), "file:///home/me/mine.json" }));

    // Removed from GNOME Web's key by hand: no longer enabled there.
    const char* withoutOurs[] = { "file:///home/me/mine.json", nullptr };
    g_settings_set_strv(epiphany, "content-filters", withoutOurs);
    EXPECT_FALSE(gnomeWeb->isEnabled(general));
    std::string newest = GnomeWebBlockers::addressOf(next);
    // Velmora's address is put back first, so that the next false can come from `enable-adblock`
    // alone.
    const char* backAgain[] = { newest.c_str(), "file:///home/me/mine.json", nullptr };
    g_settings_set_strv(epiphany, "content-filters", backAgain);
    EXPECT_TRUE(gnomeWeb->isEnabled(general));
    g_settings_set_boolean(web, "enable-adblock", FALSE);
    EXPECT_FALSE(gnomeWeb->isEnabled(general)) << "GNOME Web's own switch is off";

    ASSERT_TRUE(gnomeWeb->setSwitchedOn(general, false));
    EXPECT_EQ(key(), std::vector<std::string> { "https://easylist.example/min.json" });
}

// GNOME Web keeps the filters it has when its list goes empty: with no
// blocker left that has a file, the key names a list that blocks nothing,
// whether the last file goes by a switch or by a blocker's lists emptying.
TEST_F(GnomeWebFixture, WhileBlockersAreOnGnomeWebNeverSeesAnEmptyList)
{
    const char* own[] = { "https://easylist.example/min.json", nullptr };
    g_settings_set_strv(epiphany, "content-filters", own);
    std::vector<std::vector<std::string>> seen;
    // Connected before open(), so that the changes made by switching on are recorded too. The list
    // is read from the object that sent the signal, as a lambda without captures cannot call the
    // fixture's key().
    gulong handler = g_signal_connect(epiphany, "changed::content-filters", G_CALLBACK(+[](GSettings* settings, gchar*, gpointer data) {
        gchar** list = g_settings_get_strv(settings, "content-filters");
        std::vector<std::string> key;
        for (gchar** item = list; *item; ++item)
            key.emplace_back(*item);
        g_strfreev(list);
        static_cast<std::vector<std::vector<std::string>>*>(data)->push_back(std::move(key));
    }), &seen);
    auto gnomeWeb = open();
    ASSERT_NE(gnomeWeb, nullptr);
    std::string nothing = GnomeWebBlockers::addressOf(gnomeWeb->nothingToBlockFile());

    ASSERT_TRUE(gnomeWeb->setSwitchedOn(general, true));
    ASSERT_TRUE(gnomeWeb->setSwitchedOn(trackers, true));
    // General is on as well but has no file yet, so no blocker has an address to offer and the key
    // must fall back to the placeholder.
    gnomeWeb->publish(trackers, std::nullopt); // no entries, published first
    EXPECT_EQ(key(), std::vector<std::string> { nothing }) << "GNOME Web's own list is out while Velmora feeds it";
    std::string nothingToBlock = readWholeFile(gnomeWeb->nothingToBlockFile()).value_or("");
    EXPECT_EQ(nlohmann::json::parse(nothingToBlock, nullptr, false).size(), 1u) << nothingToBlock;
    auto file = publish(*gnomeWeb, general, rules({ "ads" }), 1);
    EXPECT_EQ(key(), std::vector<std::string> { GnomeWebBlockers::addressOf(file) });
    EXPECT_FALSE(std::filesystem::exists(gnomeWeb->nothingToBlockFile())) << "gone once the key moved past it";

    struct Step {
        const char* name;
        std::function<void()> apply;
    };
    // Both steps start from general switched on with a file, and differ in how that file goes. The
    // assertion inside the second lambda leaves just the lambda when it fails, so the checks after
    // apply() still run.
    for (const Step& step : { Step { "the lists of the one blocker with entries emptied", [&] { gnomeWeb->publish(general, std::nullopt); } },
             Step { "the one blocker with entries switched off", [&] { ASSERT_TRUE(gnomeWeb->setSwitchedOn(general, false)); } } }) {
        SCOPED_TRACE(step.name);
        // The first step leaves general on, so this changes nothing for the second one. It keeps
        // each step independent of the one before it.
        ASSERT_TRUE(gnomeWeb->setSwitchedOn(general, true));
        publish(*gnomeWeb, general, rules({ "ads" }), 1);
        step.apply();
        EXPECT_EQ(key(), std::vector<std::string> { nothing });
        EXPECT_TRUE(gnomeWeb->isEnabled(trackers));
        EXPECT_EQ(filesIn(paths->gnomeWeb()), std::vector<std::string> { "nothing-to-block.json" });
    }

    ASSERT_TRUE(gnomeWeb->setSwitchedOn(trackers, false));
    EXPECT_EQ(key(), std::vector<std::string> { "https://easylist.example/min.json" });
    EXPECT_TRUE(filesIn(paths->gnomeWeb()).empty());
    g_signal_handler_disconnect(epiphany, handler);
    EXPECT_TRUE(std::ranges::none_of(seen, [](const auto& key) { return key.empty(); }));
    // Guards against a handler that never ran, with which the check above would pass on an empty
    // record. The key moves at least six times: placeholder, file, placeholder, file, placeholder,
    // the user's list.
    EXPECT_GE(seen.size(), 6u);
}

} // namespace
} // namespace velmora
