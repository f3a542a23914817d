// Quitting velmora-app while its first start's refresh downloads a list that
// trickles in for hours (a byte every 20 ms, every limit of the download far
// off): the app ends at once and cleanly, without the list, instead of
// waiting for the download or being torn down with a worker still in it.
// The app runs as users start it, in a session bus of its own (see main):
// another app of the same id on the test's bus would take its place.
#include "Velmora/App/AppProcessTesting.h"
#include "Velmora/Testing/LoopbackServer.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using velmora::testing::LoopbackServer;
using velmora::testing::Response;

// Polls `done` every 20 ms for up to `limit`.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit)
{
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
        if (done())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

bool activateQuit()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return false;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.velmora.Velmora", "/org/velmora/Velmora", "org.gtk.Actions", "Activate",
        g_variant_new("(sava{sv})", "quit", nullptr, nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply)
        g_variant_unref(reply);
    g_object_unref(bus);
    return reply != nullptr;
}

TEST(Quitting, DuringARefreshEndsTheAppAtOnce)
{
    LoopbackServer server;
    server.route("/easylist.txt", Response::trickling(std::string(1 << 20, '!'), 20ms));
    auto folder = std::filesystem::path(::testing::TempDir()) / ("quit-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    // EasyList (shipped on) from the server.
    velmora::testing::writeLoopbackCatalogues(folder / "catalogues",
        { { "https://easylist.to/easylist/easylist.txt", server.url("/easylist.txt") } });

    std::vector<std::string> argv { VELMORA_APP_PATH, "--data-dir", (folder / "data").string(), "--catalogues", (folder / "catalogues").string() };
    std::vector<char*> args;
    for (auto& argument : argv)
        args.push_back(argument.data());
    args.push_back(nullptr);
    char** environment = g_environ_setenv(g_get_environ(), "GSETTINGS_BACKEND", "memory", TRUE);
    environment = g_environ_setenv(environment, "XDG_CONFIG_HOME", (folder / "config").c_str(), TRUE);
    GPid pid = 0;
    GError* error = nullptr;
    bool spawned = g_spawn_async(nullptr, args.data(), environment, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &error);
    g_strfreev(environment);
    ASSERT_TRUE(spawned) << (error ? error->message : "");

    int status = 0;
    bool exited = false;
    auto hasExited = [&] {
        exited = exited || waitpid(pid, &status, WNOHANG) == pid;
        return exited;
    };
    EXPECT_TRUE(waitFor([&] { return server.requests("/easylist.txt") == 1 || hasExited(); }, 60s)) << "the first start's refresh";
    EXPECT_FALSE(exited);
    // Quit as Ctrl+Q does; the app may take a moment to own its name.
    EXPECT_TRUE(waitFor([&] { return hasExited() || activateQuit(); }, 30s));
    EXPECT_TRUE(waitFor(hasExited, 30s)) << "still running while the list trickles in";
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    g_spawn_close_pid(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_FALSE(std::filesystem::exists(folder / "data" / "files" / "1.txt"));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

int main(int argc, char** argv)
{
    velmora::testing::enterPrivateSession(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    velmora::testing::leavePrivateSession();
    return status;
}
