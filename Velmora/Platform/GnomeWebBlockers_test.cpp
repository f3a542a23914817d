#include "Velmora/Platform/GnomeWebBlockers.h"

#include "Velmora/Platform/AtomicFile.h"
#include "Velmora/Platform/BrowserSides.h"
#include "Velmora/Platform/BrowserSettings.h"
#include "Velmora/Platform/MainQueue.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <fstream>

namespace velmora {
namespace {

constexpr std::string_view general = "com.vorlet.net.general";
constexpr std::string_view trackers = "com.vorlet.net.trackers";
constexpr std::string_view dns = "com.vorlet.net.dns";

std::filesystem::path freshFolder()
{
    auto folder = std::filesystem::path(testing::TempDir()) / ("gnome-web-" + std::to_string(getpid()))
        / testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::vector<std::string> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

std::string rules(std::initializer_list<const char*> filters)
{
    nlohmann::json list = nlohmann::json::array();
    for (const char* filter : filters)
        list.push_back({ { "trigger", { { "url-filter", filter } } }, { "action", { { "type", "block" } } } });
    return list.dump();
}

// GNOME Web's installed schema over a memory backend of the test's own:
// GNOME Web's real settings stay untouched. A second GSettings on the same
// backend reads the keys as GNOME Web would.
class GnomeWebFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GnomeWebBlockers::isInstalled()) << "GNOME Web's schema is missing: scripts/setup installs epiphany-browser";
        folder = freshFolder();
        paths = std::make_unique<AppPaths>(AppPaths::underFolder(folder));
        backend = g_memory_settings_backend_new();
        GSettingsSchema* schema = g_settings_schema_source_lookup(g_settings_schema_source_get_default(), GnomeWebBlockers::schemaId, TRUE);
        epiphany = g_settings_new_full(schema, backend, nullptr);
        g_settings_schema_unref(schema);
        web = g_settings_get_child(epiphany, "web");
    }

    void TearDown() override
    {
        g_clear_object(&web);
        g_clear_object(&epiphany);
        g_clear_object(&backend);
    }

    std::unique_ptr<GnomeWebBlockers> open() const { return GnomeWebBlockers::open(*paths, backend); }

    std::vector<std::string> key() const
    {
        std::vector<std::string> result;
        gchar** list = g_settings_get_strv(epiphany, "content-filters");
        for (gchar** item = list; *item; ++item)
            result.emplace_back(*item);
        g_strfreev(list);
        return result;
    }
    bool adblock() const { return g_settings_get_boolean(web, "enable-adblock"); }
    bool keySet() const
    {
        GVariant* value = g_settings_get_user_value(epiphany, "content-filters");
        if (value)
            g_variant_unref(value);
        return value != nullptr;
    }

    std::filesystem::path publish(GnomeWebBlockers& gnomeWeb, std::string_view identifier, const std::string& json, std::size_t entries)
    {
        auto file = GnomeWebBlockers::writeBlockerFile(*paths, identifier, json, entries);
        EXPECT_TRUE(file.has_value()) << file.error();
        gnomeWeb.publish(identifier, *file);
        return file->value_or(std::filesystem::path());
    }

    std::filesystem::path folder;
    std::unique_ptr<AppPaths> paths;
    GSettingsBackend* backend = nullptr;
    GSettings* epiphany = nullptr;
    GSettings* web = nullptr;
};

TEST(GnomeWebBlockers, WithoutGnomeWebsSchemaThereIsNoSide)
{
    // A machine's schemas without GNOME Web's.
    auto empty = freshFolder();
    std::ofstream(empty / "org.example.Other.gschema.xml")
        << R"(<schemalist><schema id="org.example.Other" path="/org/example/other/"><key name="on" type="b"><default>true</default></key></schema></schemalist>)";
    ASSERT_TRUE(g_spawn_command_line_sync(("glib-compile-schemas " + empty.string()).c_str(), nullptr, nullptr, nullptr, nullptr));
    GSettingsSchemaSource* none = g_settings_schema_source_new_from_directory(empty.c_str(), nullptr, FALSE, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(GnomeWebBlockers::isInstalled(none));
    EXPECT_EQ(GnomeWebBlockers::open(AppPaths::underFolder(empty), nullptr, none), nullptr);
    g_settings_schema_source_unref(none);
}

TEST_F(GnomeWebFixture, TheLastSwitchOffPutsGnomeWebsKeysBackAsTheyWere)
{
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> userFilters; // nothing: never set, GNOME Web's default
        std::optional<bool> userAdblock;
    };
    for (const Case& c : { Case { "defaults", std::nullopt, std::nullopt },
             Case { "the user's own", std::vector<std::string> { "file:///mine.json", "https://example.org/list.json" }, false },
             Case { "an empty list", std::vector<std::string> {}, true } }) {
        SCOPED_TRACE(c.name);
        g_settings_reset(epiphany, "content-filters");
        g_settings_reset(web, "enable-adblock");
        if (c.userFilters) {
            std::vector<const char*> list;
            for (const auto& address : *c.userFilters)
                list.push_back(address.c_str());
            list.push_back(nullptr);
            g_settings_set_strv(epiphany, "content-filters", list.data());
        }
        if (c.userAdblock)
            g_settings_set_boolean(web, "enable-adblock", *c.userAdblock);
        std::vector<std::string> before = key();
        bool adblockBefore = adblock();

        auto gnomeWeb = open();
        ASSERT_NE(gnomeWeb, nullptr);
        ASSERT_TRUE(gnomeWeb->setSwitchedOn(general, true));
        ASSERT_TRUE(gnomeWeb->setSwitchedOn(trackers, true));
        EXPECT_TRUE(adblock());
        auto file = publish(*gnomeWeb, general, rules({ "ads" }), 1);
        publish(*gnomeWeb, trackers, "[]", 0);
        // Only Velmora's files: GNOME Web's own (or the user's earlier) list would block on its own terms.
        EXPECT_EQ(key(), std::vector<std::string> { GnomeWebBlockers::addressOf(file) });
        EXPECT_TRUE(gnomeWeb->isEnabled(general));
        EXPECT_TRUE(gnomeWeb->isEnabled(trackers)) << "a blocker without entries has nothing to block with";
        EXPECT_FALSE(gnomeWeb->isEnabled(dns));

        ASSERT_TRUE(gnomeWeb->setSwitchedOn(general, false));
        EXPECT_TRUE(key().empty());
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_TRUE(adblock()) << "trackers is still on";

        ASSERT_TRUE(gnomeWeb->setSwitchedOn(trackers, false));
        EXPECT_EQ(key(), before);
        EXPECT_EQ(keySet(), c.userFilters.has_value()) << "a key never set follows GNOME Web's default again";
        EXPECT_EQ(adblock(), adblockBefore);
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
    gulong handler = g_signal_connect(epiphany, "changed::content-filters", G_CALLBACK(+[](GSettings*, gchar*, gpointer data) {
        auto* recorder = static_cast<Recorder*>(data);
        recorder->seen.push_back(recorder->fixture->key());
    }), &recorder);
    ASSERT_TRUE(gnomeWeb->setSwitchedOn(general, false));
    g_signal_handler_disconnect(epiphany, handler);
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
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
    gnomeWeb->publish(general, *none);
    EXPECT_EQ(key(), std::vector<std::string> { GnomeWebBlockers::addressOf(dnsFile) });
    EXPECT_EQ(filesIn(paths->gnomeWeb()), std::vector<std::string> { dnsFile.filename().string() });

    // A merge that finishes after its blocker was switched off publishes nothing.
    ASSERT_TRUE(gnomeWeb->setSwitchedOn(dns, false));
    auto late = GnomeWebBlockers::writeBlockerFile(*paths, dns, rules({ "late" }), 1);
    ASSERT_TRUE(late.has_value() && late->has_value());
    gnomeWeb->publish(dns, *late);
    EXPECT_TRUE(filesIn(paths->gnomeWeb()).empty());
}

TEST_F(GnomeWebFixture, AddressesTheUserAddsMeanwhileStayAndTheOriginalOnesStayOut)
{
    const char* original[] = { "https://easylist.example/min.json", nullptr };
    g_settings_set_strv(epiphany, "content-filters", original);
    auto gnomeWeb = open();
    ASSERT_TRUE(gnomeWeb->setSwitchedOn(general, true));
    auto file = publish(*gnomeWeb, general, rules({ "ads" }), 1);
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
    const char* backAgain[] = { newest.c_str(), "file:///home/me/mine.json", nullptr };
    g_settings_set_strv(epiphany, "content-filters", backAgain);
    EXPECT_TRUE(gnomeWeb->isEnabled(general));
    g_settings_set_boolean(web, "enable-adblock", FALSE);
    EXPECT_FALSE(gnomeWeb->isEnabled(general)) << "GNOME Web's own switch is off";

    ASSERT_TRUE(gnomeWeb->setSwitchedOn(general, false));
    EXPECT_EQ(key(), std::vector<std::string> { "https://easylist.example/min.json" });
}

// GNOME Web gets what the filter store compiles: the lists' entries and the
// exceptions shared by every blocker.
TEST_F(GnomeWebFixture, TheBrowserSidesManagerFeedsGnomeWebTheFilterStoresMergeAndReadsTheChosenSides)
{
    std::filesystem::path container = paths->container();
    std::filesystem::create_directories(container);
    auto list = container / "1.json";
    ASSERT_TRUE(writeFileAtomically(list, rules({ "one" })));
    auto other = container / "2.json";
    ASSERT_TRUE(writeFileAtomically(other, rules({ "two", "three" })));
    BlockerSources generalSources { .lists = { { "One", list, {} }, { "Two", other, {} } },
        .shared = allowListSource({ "allowed.example" }) };
    // dns: no list of its own, only the exceptions every blocker shares.
    FilterStoreBlockerManager::SourcesProvider sources = [&](std::string_view identifier) {
        return identifier == general ? generalSources : BlockerSources { .lists = {}, .shared = allowListSource({ "allowed.example" }) };
    };
    BrowserSidesBlockerManager manager(*paths, std::make_shared<FilterStoreBlockerManager>(*paths, sources), sources,
        [this] { return open(); });
    auto states = [&](std::vector<std::string_view> identifiers) {
        std::vector<std::optional<bool>> answers(identifiers.size());
        std::atomic<std::size_t> answered = 0;
        for (std::size_t i = 0; i < identifiers.size(); ++i)
            manager.state(identifiers[i], [&, i](std::optional<bool> enabled) { answers[i] = enabled; ++answered; });
        EXPECT_TRUE(runMainQueueUntil([&] { return answered == identifiers.size(); }, std::chrono::seconds(30)));
        return answers;
    };
    using States = std::vector<std::optional<bool>>;

    // Nothing chosen yet: velmora browse's preferences, as before.
    EXPECT_EQ(chosenBrowserSides(*paths, true).velmoraBrowse, true);
    EXPECT_EQ(chosenBrowserSides(*paths, true).gnomeWeb, false);
    EXPECT_EQ(states({ general, dns }), (States { false, false }));

    ASSERT_TRUE(manager.gnomeWeb()->setSwitchedOn(general, true));
    ASSERT_TRUE(manager.gnomeWeb()->setSwitchedOn(dns, true));
    manager.reloadGnomeWeb(general);
    manager.reloadGnomeWeb(dns);
    ASSERT_TRUE(runMainQueueUntil([&] { return manager.pendingReloads() == 0; }, std::chrono::seconds(30)));
    ASSERT_EQ(key().size(), 1u) << "dns has no entries of its own and stays out";
    auto published = g_filename_from_uri(key()[0].c_str(), nullptr, nullptr);
    EXPECT_EQ(readWholeFile(published), mergeBlocker(generalSources).json);
    g_free(published);

    // GNOME Web alone chosen: its keys answer.
    EXPECT_EQ(chosenBrowserSides(*paths, true).velmoraBrowse, false);
    EXPECT_EQ(chosenBrowserSides(*paths, false).velmoraBrowse, true) << "switches for an uninstalled GNOME Web count for nothing";
    EXPECT_EQ(states({ general, dns, trackers }), (States { true, true, false }));

    // Both chosen: enabled only where both have it.
    ASSERT_TRUE(BrowserSettings(paths->browserSettings()).setEnabled(dns, true));
    EXPECT_EQ(states({ general, dns }), (States { false, true }));

    // A changed list: a new file, the old one gone. Of two reloads in flight the newer is published.
    std::string before = key()[0];
    ASSERT_TRUE(writeFileAtomically(list, rules({ "one", "four" })));
    manager.reloadGnomeWeb(general);
    ASSERT_TRUE(writeFileAtomically(list, rules({ "one", "five" })));
    manager.reloadGnomeWeb(general);
    ASSERT_TRUE(runMainQueueUntil([&] { return manager.pendingReloads() == 0; }, std::chrono::seconds(30)));
    ASSERT_EQ(key().size(), 1u);
    EXPECT_NE(key()[0], before);
    published = g_filename_from_uri(key()[0].c_str(), nullptr, nullptr);
    EXPECT_EQ(readWholeFile(published), mergeBlocker(generalSources).json);
    g_free(published);
    EXPECT_EQ(filesIn(paths->gnomeWeb()).size(), 1u);
    EXPECT_EQ(manager.failedGnomeWebWrites(), 0);
}

} // namespace
} // namespace velmora
