// The app as a screen reader reads it: velmora-app runs as users start it,
// with the accessibility bus of this session (at-spi2-core's, started on
// demand under dbus-run-session), and the test walks its tree through
// AT-SPI (a session of its own: see main). Every control a user can reach must have a name, the lists read
// as switches named by their titles with their on/off state, each row is one
// stop, and the refresh and menu buttons say what they do. The dump is
// written beside the test's files (accessibility-<layout>.txt) to read.
#include "Velmora/App/AppProcessTesting.h"

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

namespace {

struct Node {
    std::string role;
    std::string name;
    std::string description;
    bool focusable = false;
    bool showing = false;
    bool checked = false;
    int depth = 0;
    std::vector<int> children; // indexes into the dump
};

std::string text(gchar* owned)
{
    std::string value = owned ? owned : "";
    g_free(owned);
    return value;
}

void walk(AtspiAccessible* accessible, int depth, std::vector<Node>& dump, int parent)
{
    if (!accessible || depth > 60)
        return;
    Node node;
    node.depth = depth;
    node.role = text(atspi_accessible_get_role_name(accessible, nullptr));
    node.name = text(atspi_accessible_get_name(accessible, nullptr));
    node.description = text(atspi_accessible_get_description(accessible, nullptr));
    if (AtspiStateSet* states = atspi_accessible_get_state_set(accessible)) {
        node.focusable = atspi_state_set_contains(states, ATSPI_STATE_FOCUSABLE);
        node.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        node.checked = atspi_state_set_contains(states, ATSPI_STATE_CHECKED);
        g_object_unref(states);
    }
    int index = static_cast<int>(dump.size());
    dump.push_back(node);
    if (parent >= 0)
        dump[parent].children.push_back(index);
    int count = atspi_accessible_get_child_count(accessible, nullptr);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, i, nullptr);
        walk(child, depth + 1, dump, index);
        if (child)
            g_object_unref(child);
    }
}

// GTK 4.8 gives AT-SPI a switch as a check box.
constexpr const char* switchRole = "check box";

std::string describe(const std::vector<Node>& dump)
{
    std::string text;
    for (const Node& node : dump)
        text += std::string(node.depth * 2, ' ') + node.role + " \"" + node.name + "\"" + (node.focusable ? " focusable" : "")
            + (node.showing ? " showing" : "") + (node.checked ? " checked" : "")
            + (node.description.empty() ? "" : " (" + node.description + ")") + "\n";
    return text;
}

// The app whose process is `pid`, once it shows on the desktop.
AtspiAccessible* findApp(GPid pid)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    AtspiAccessible* found = nullptr;
    int count = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < count && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app && atspi_accessible_get_process_id(app, nullptr) == static_cast<guint>(pid))
            found = app;
        else if (app)
            g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

class AppUnderScreenReader : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
            g_spawn_close_pid(pid);
        }
    }

    // Starts the app in a fresh data folder and reads its tree until
    // `ready` holds for it (at most 30 seconds).
    std::vector<Node> start(std::vector<std::string> arguments, const std::string& layout,
        const std::function<bool(const std::vector<Node>&)>& ready)
    {
        auto folder = std::filesystem::path(::testing::TempDir()) / ("accessibility-" + layout);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The first start's downloads fail at once, offline or not.
        velmora::testing::writeLoopbackCatalogues(folder / "catalogues", addresses);
        std::vector<std::string> argv { VELMORA_APP_PATH, "--data-dir", folder.string(), "--catalogues",
            (folder / "catalogues").string() };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (auto& argument : argv)
            args.push_back(argument.data());
        args.push_back(nullptr);
        char** environment = g_get_environ();
        environment = g_environ_unsetenv(environment, "NO_AT_BRIDGE");
        environment = g_environ_unsetenv(environment, "GTK_A11Y");
        environment = g_environ_setenv(environment, "GSETTINGS_BACKEND", "memory", TRUE);
        environment = g_environ_setenv(environment, "XDG_CONFIG_HOME", (folder / "config").c_str(), TRUE);
        GError* error = nullptr;
        bool spawned = g_spawn_async(nullptr, args.data(), environment, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &error);
        g_strfreev(environment);
        EXPECT_TRUE(spawned) << (error ? error->message : "");
        if (error)
            g_error_free(error);
        std::vector<Node> dump = spawned ? readUntil(ready) : std::vector<Node> {};
        std::ofstream(std::filesystem::path(::testing::TempDir()) / ("accessibility-" + layout + ".txt")) << describe(dump);
        return dump;
    }

    // The tree is read once `ready` holds and two reads in a row agree:
    // the app's changes reach the bus a little after they are made.
    std::vector<Node> readUntil(const std::function<bool(const std::vector<Node>&)>& ready)
    {
        std::vector<Node> dump;
        std::string previous;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            if (AtspiAccessible* app = findApp(pid)) {
                // Asked afresh each time, not from the client's cache.
                atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
                atspi_accessible_clear_cache(app);
                dump.clear();
                walk(app, 0, dump, -1);
                g_object_unref(app);
                std::string shown = describe(dump);
                if (ready(dump) && shown == previous)
                    break;
                previous = std::move(shown);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return dump;
    }

    // The app's accessible with this role and name (a reference the caller
    // releases), or nullptr.
    AtspiAccessible* accessible(const std::string& role, const std::string& name)
    {
        AtspiAccessible* app = findApp(pid);
        AtspiAccessible* found = app ? findAccessible(app, role, name, 0) : nullptr;
        if (app)
            g_object_unref(app);
        return found;
    }

    // Catalogue addresses served from elsewhere (the rest are closed).
    std::vector<std::pair<std::string, std::string>> addresses;
    GPid pid = 0;

private:
    static AtspiAccessible* findAccessible(AtspiAccessible* node, const std::string& role, const std::string& name, int depth)
    {
        if (text(atspi_accessible_get_role_name(node, nullptr)) == role && text(atspi_accessible_get_name(node, nullptr)) == name)
            return ATSPI_ACCESSIBLE(g_object_ref(node));
        int count = depth > 60 ? 0 : atspi_accessible_get_child_count(node, nullptr);
        AtspiAccessible* found = nullptr;
        for (int i = 0; i < count && !found; ++i) {
            if (AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr)) {
                found = findAccessible(child, role, name, depth + 1);
                g_object_unref(child);
            }
        }
        return found;
    }
};

const Node* find(const std::vector<Node>& dump, const std::string& role, const std::string& name)
{
    for (const Node& node : dump) {
        if (node.role == role && node.name == name)
            return &node;
    }
    return nullptr;
}

int focusStopsUnder(const std::vector<Node>& dump, int index)
{
    int stops = dump[index].focusable ? 1 : 0;
    for (int child : dump[index].children)
        stops += focusStopsUnder(dump, child);
    return stops;
}

// Every control a user can reach by Tab has a name to be read (GTK falls
// back to the widget's type name, which is no name either).
void expectEveryControlNamed(const std::vector<Node>& dump)
{
    int controls = 0;
    for (const Node& node : dump) {
        bool control = node.role == "push button" || node.role == "toggle button" || node.role == switchRole
            || node.role == "radio button" || node.role == "list item" || node.role == "menu item" || node.role == "link"
            || node.role == "text" || node.role == "slider";
        if (!control || !node.focusable)
            continue;
        ++controls;
        EXPECT_FALSE(node.name.empty() || node.name.starts_with("Gtk") || node.name.starts_with("Adw"))
            << "a " << node.role << " named \"" << node.name << "\"";
    }
    EXPECT_GT(controls, 10);
}

TEST_F(AppUnderScreenReader, DesktopNamesEveryControlAndReadsListsAsSwitches)
{
    auto dump = start({}, "desktop", [](const std::vector<Node>& nodes) { return find(nodes, switchRole, "EasyList") != nullptr; });
    ASSERT_NE(find(dump, switchRole, "EasyList"), nullptr) << "the category screen never showed";
    expectEveryControlNamed(dump);

    EXPECT_NE(find(dump, "push button", "Update all lists"), nullptr);
    EXPECT_NE(find(dump, "push button", "Main menu"), nullptr);
    for (const char* entry : { "Filters", "Regional", "Privacy policy", "Terms of use", "My rules", "Allowed sites",
             "How to turn on blocking", "Send feedback", "Write a review", "Share Velmora" }) {
        SCOPED_TRACE(entry);
        EXPECT_NE(find(dump, "push button", entry), nullptr);
    }
    // The shipped catalogue's first lists.
    // Each switch says whether its list is on: GTK 4.8 sends the checked
    // state over AT-SPI only while it is true, so the state also leads the
    // description, and the two agree. The first start cannot install the
    // lists the catalogue ships switched on (their server is closed): they
    // show off.
    int switches = 0;
    for (const Node& node : dump) {
        if (node.role != switchRole)
            continue;
        SCOPED_TRACE(node.name);
        ++switches;
        EXPECT_TRUE(node.description.starts_with(node.checked ? "On. " : "Off. ")) << node.description;
    }
    EXPECT_GT(switches, 10);
    EXPECT_EQ(find(dump, switchRole, "EasyList")->description,
        "Off. The primary list against advertising on international websites");

    // One stop a row: every list row holds exactly one focusable element.
    int rows = 0;
    for (int index = 0; index < static_cast<int>(dump.size()); ++index) {
        if (dump[index].role != "list item")
            continue;
        SCOPED_TRACE(dump[index].name);
        EXPECT_LE(focusStopsUnder(dump, index), 1);
        ++rows;
    }
    EXPECT_GT(rows, 5);
}

// The row's switch is the control itself: the screen reader's action flips
// it, the list is switched on (its address served from a file here) and
// then off, and the switch's state and description follow.
TEST_F(AppUnderScreenReader, ListSwitchTogglesThroughItsAction)
{
    const std::string list = "uBlock filters – Quick fixes";
    auto served = std::filesystem::path(::testing::TempDir()) / "accessibility-quick-fixes.txt";
    std::ofstream(served) << "! Title: Quick fixes\n||quick-fix.example^\n";
    addresses.emplace_back("https://raw.githubusercontent.com/uBlockOrigin/uAssets/master/filters/quick-fixes.txt", "file://" + served.string());
    auto shows = [&](const char* state) {
        return [&, state](const std::vector<Node>& nodes) {
            const Node* node = find(nodes, switchRole, list);
            return node && node->description.starts_with(state);
        };
    };
    auto dump = start({}, "switch", shows("Off. "));
    const Node* before = find(dump, switchRole, list);
    ASSERT_NE(before, nullptr) << "the category screen never showed";
    EXPECT_TRUE(before->focusable);
    EXPECT_FALSE(before->checked);

    struct Step {
        const char* shows;
        bool checked;
    };
    for (const Step& step : { Step { "On. ", true }, Step { "Off. ", false } }) {
        SCOPED_TRACE(step.shows);
        AtspiAccessible* control = accessible(switchRole, list);
        ASSERT_NE(control, nullptr);
        AtspiAction* action = atspi_accessible_get_action_iface(control);
        g_object_unref(control);
        ASSERT_NE(action, nullptr) << "the switch offers no action";
        ASSERT_GT(atspi_action_get_n_actions(action, nullptr), 0);
        EXPECT_TRUE(atspi_action_do_action(action, 0, nullptr)) << text(atspi_action_get_action_name(action, 0, nullptr));
        g_object_unref(action);
        dump = readUntil(shows(step.shows));
        const Node* after = find(dump, switchRole, list);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->checked, step.checked) << describe(dump);
        EXPECT_TRUE(after->description.starts_with(step.shows)) << after->description;
        if (step.checked) {
            EXPECT_NE(after->description.find(". Updated just now · 1 rule"), std::string::npos) << after->description;
        }
    }
}

TEST_F(AppUnderScreenReader, PhoneSettingsRowsAreNamedByTheirText)
{
    auto dump = start({ "--phone" }, "phone", [](const std::vector<Node>& nodes) {
        return find(nodes, switchRole, "EasyList") != nullptr && find(nodes, "push button", "Terms of use") != nullptr;
    });
    ASSERT_NE(find(dump, "push button", "Terms of use"), nullptr) << "the settings never showed";
    expectEveryControlNamed(dump);
    for (const char* row : { "My rules", "Allowed sites", "How to turn on blocking", "Show the steps again", "Send feedback", "Share Velmora",
             "Write a review", "Like Velmora? Rate it", "Privacy policy", "Terms of use" }) {
        SCOPED_TRACE(row);
        EXPECT_NE(find(dump, "push button", row), nullptr);
    }
    EXPECT_NE(find(dump, "push button", "Update all lists"), nullptr);
}

} // namespace

// The accessibility bus of a session lives at a path under the runtime
// folder (the home's cache without one), and its address is also left on the
// display: other sessions on this machine or display would replace or remove
// it under the test. The test runs in a session of its own and hands its bus
// address to the app itself.
int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string_view(argv[i]).starts_with("--gtest_list_tests");
    velmora::testing::enterPrivateSession(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!listing) {
        GError* error = nullptr;
        GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        GVariant* reply = session ? g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                        "GetAddress", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error)
                                  : nullptr;
        if (!reply) {
            std::fprintf(stderr, "no accessibility bus: %s\n", error ? error->message : "no session bus");
            return 1;
        }
        const char* address = nullptr;
        g_variant_get(reply, "(&s)", &address);
        g_setenv("AT_SPI_BUS_ADDRESS", address, TRUE);
        g_variant_unref(reply);
        g_object_unref(session);
        if (int failure = atspi_init(); failure > 1) {
            std::fprintf(stderr, "cannot join the accessibility bus %s: %d\n", g_getenv("AT_SPI_BUS_ADDRESS"), failure);
            return 1;
        }
    }
    int status = RUN_ALL_TESTS();
    velmora::testing::leavePrivateSession();
    return status;
}
