// The app's resident memory around a refresh: velmora-app, started as a user
// starts it (its own data folder, the shipped catalogues with EasyList,
// uBlock filters and EasyPrivacy switched on), fetches the three lists from
// a loopback server (Debian's copies, never the internet) and installs them;
// once it is idle, its window's refresh action runs over D-Bus. Printed: the
// resident memory before, the peak while the lists are downloaded and
// converted, and 30 s after the refresh has written the last list's rules.
// The goal: back within 20 MB of where it was.
//
//   appmemory_bench [SECONDS_AFTER]      (a display and a session bus: run
//                                         under xvfb-run -a dbus-run-session)

#include "BenchServer.h"

#include <gio/gio.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace velmora::bench;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const fs::path ublockAssets = "/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/assets";

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string result;
    for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from)) {
        result.append(text.substr(0, at)).append(to);
        text.remove_prefix(at + from.size());
    }
    return result.append(text);
}

// A field of /proc/PID/status in MiB ("VmRSS", "RssAnon", "RssFile"), 0
// once the process is gone.
double statusMiB(pid_t pid, std::string_view field = "VmRSS")
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return 0;
}

double residentMiB(pid_t pid)
{
    return statusMiB(pid);
}

// "anonymous 180.2, files 60.1"
std::string split(pid_t pid)
{
    char text[64];
    std::snprintf(text, sizeof text, "anonymous %.1f, files %.1f", statusMiB(pid, "RssAnon"), statusMiB(pid, "RssFile"));
    return text;
}

// Whether `pid` has a child process running (a filter compile).
bool hasChildren(pid_t pid)
{
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::string children = readFile(task.path() / "children");
        if (children.find_first_not_of(" \n") != std::string::npos)
            return true;
    }
    return false;
}

fs::file_time_type modified(const fs::path& file)
{
    std::error_code error;
    auto time = fs::last_write_time(file, error);
    return error ? fs::file_time_type::min() : time;
}

// Serves the lists meanwhile.
void sleepOnLoop(std::chrono::milliseconds span)
{
    auto end = Clock::now() + span;
    do {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(5000);
    } while (Clock::now() < end);
}

bool activate(GDBusConnection* bus, const char* path, const char* action)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.velmora.Velmora", path, "org.gtk.Actions", "Activate",
        g_variant_new("(sava{sv})", action, nullptr, nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply) {
        std::cerr << "cannot activate " << action << ": " << error->message << "\n";
        g_error_free(error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

std::string load()
{
    std::string text = readFile("/proc/loadavg");
    std::istringstream in(text);
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

} // namespace

int main(int argc, char** argv)
{
    int secondsAfter = argc > 1 ? std::atoi(argv[1]) : 30;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
        std::cerr << "appmemory_bench needs a session bus (dbus-run-session)\n";
        return 2;
    }
    struct Served {
        const char* path;
        fs::path file;
        const char* shippedAddress;
    };
    const Served served[] = {
        { "/easylist.txt", ublockAssets / "thirdparties/easylist/easylist.txt", "https://easylist.to/easylist/easylist.txt" },
        { "/easyprivacy.txt", ublockAssets / "thirdparties/easylist/easyprivacy.txt", "https://easylist.to/easylist/easyprivacy.txt" },
        { "/ublock-filters.txt", ublockAssets / "ublock/filters.min.txt",
            "https://raw.githubusercontent.com/uBlockOrigin/uAssets/master/filters/filters.txt" },
    };
    PageServer server;
    std::size_t listBytes = 0;
    for (const Served& list : served) {
        if (!fs::exists(list.file)) {
            std::cerr << list.file << " is missing (webext-ublock-origin-firefox)\n";
            return 2;
        }
        server[list.path] = { "text/plain", readFile(list.file) };
        listBytes += server[list.path].second.size();
    }

    fs::path self = fs::read_symlink("/proc/self/exe");
    fs::path app = self.parent_path() / "velmora-app";
    fs::path work = fs::temp_directory_path() / ("velmora-app-memory-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "catalogues");
    // The shipped catalogues, every address on the loopback server: the
    // three lists are served, any other is a 404 there.
    for (const char* name : { "safari_rule_list.json", "region_rule_list.json" }) {
        std::string document = readFile(fs::path(VELMORA_SOURCE_DIR) / "resources/catalogues" / name);
        for (const Served& list : served)
            document = replaceAll(document, list.shippedAddress, server.origin() + list.path);
        document = replaceAll(document, "\"https://", "\"" + server.origin() + "/elsewhere/");
        std::ofstream(work / "catalogues" / name) << document;
    }

    std::string dataDir = (work / "data").string(), catalogues = (work / "catalogues").string();
    std::vector<std::string> arguments = { app.string(), "--data-dir", dataDir, "--catalogues", catalogues };
    auto launch = [&] {
        pid_t child = fork();
        if (child == 0) {
            std::vector<char*> argv;
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return child;
    };
    pid_t pid = launch();
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    const fs::path container = work / "data" / "group.com.vorlet.net";
    const std::vector<fs::path> rules = { container / "1.json", container / "2.json", container / "10.json" };
    auto allWrittenSince = [&](fs::file_time_type since) {
        for (const fs::path& file : rules) {
            if (modified(file) <= since)
                return false;
        }
        return true;
    };
    auto idle = [&] {
        // No compile for two seconds running.
        for (int i = 0; i < 20; ++i) {
            if (hasChildren(pid))
                return false;
            sleepOnLoop(std::chrono::milliseconds(100));
        }
        return true;
    };
    bool exited = false;
    auto waitFor = [&](const std::function<bool()>& done, std::chrono::seconds limit) {
        auto end = Clock::now() + limit;
        while (!done()) {
            if (!exited && waitpid(pid, nullptr, WNOHANG) == pid)
                exited = true;
            if (Clock::now() > end || exited)
                return false;
            sleepOnLoop(std::chrono::milliseconds(50));
        }
        return true;
    };

    auto quit = [&] {
        activate(bus, "/org/velmora/Velmora", "quit");
        waitFor([] { return false; }, std::chrono::seconds(30));
        if (!exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    };
    auto fail = [&](const char* why) {
        std::cerr << why << "\n";
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
    };

    std::printf("velmora-app's resident memory around a refresh of EasyList, uBlock filters and EasyPrivacy (%zu KiB, loopback)\n",
        listBytes / 1024);
    std::printf("  load %s\n", load().c_str());
    // The first start installs the lists (a refresh of its own); then the
    // blockers compile.
    if (!waitFor([&] { return allWrittenSince(fs::file_time_type::min()); }, std::chrono::seconds(300)) || !waitFor(idle, std::chrono::seconds(300)))
        return fail("the app did not install the lists");
    sleepOnLoop(std::chrono::seconds(5));
    std::printf("  first start, idle once the lists are installed: %.1f MiB\n", residentMiB(pid));
    quit();

    // The next start finds the lists in place and none due: idle, then the
    // refresh button.
    pid = launch();
    exited = false;
    sleepOnLoop(std::chrono::seconds(5));
    if (!waitFor(idle, std::chrono::seconds(60)))
        return fail("the app did not start");
    sleepOnLoop(std::chrono::seconds(5));
    double before = residentMiB(pid);
    std::printf("  next start, before a refresh    %8.1f MiB (%s)\n", before, split(pid).c_str());
    // Two refreshes in turn: what stays after the first and not after the
    // second was made once (tables, threads, the drawing of the overlay).
    double after = before;
    for (const char* which : { "first", "second" }) {
        double start = residentMiB(pid), peak = start;
        auto started = fs::file_time_type::clock::now();
        auto clockStart = Clock::now();
        if (!activate(bus, "/org/velmora/Velmora/window/1", "refresh"))
            return fail("no refresh");
        bool returned = waitFor([&] {
            peak = std::max(peak, residentMiB(pid));
            return allWrittenSince(started);
        }, std::chrono::seconds(300));
        double refreshSeconds = std::chrono::duration<double>(Clock::now() - clockStart).count();
        if (!returned)
            return fail("the refresh did not end");
        auto afterEnd = Clock::now() + std::chrono::seconds(secondsAfter);
        while (Clock::now() < afterEnd) {
            peak = std::max(peak, residentMiB(pid));
            sleepOnLoop(std::chrono::milliseconds(50));
        }
        double now = residentMiB(pid);
        if (std::string_view(which) == "first")
            after = now;
        std::printf("  %-6s refresh: peak %8.1f MiB (%+.1f; lists written after %.1f s), %2d s later %8.1f MiB (%+.1f; %s)\n", which,
            peak, peak - start, refreshSeconds, secondsAfter, now, now - before, split(pid).c_str());
    }
    std::printf("  after the first refresh: %+.1f MiB (goal: within 20 MiB)\n", after - before);
    std::printf("  load %s\n", load().c_str());
    quit();

    g_object_unref(bus);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return after - before <= 20 ? 0 : 1;
}
