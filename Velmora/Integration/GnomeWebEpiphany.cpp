// GNOME Web blocks with Velmora's lists: a real `epiphany` in a virtual
// display of its own, on a page served on 127.0.0.1, driven by the `velmora`
// command line as a user would.
//
// The page reports what it saw after every load (whether its script ran and
// its image loaded, which of its banners were hidden) by a request to
// /report/<round>/...; then it loads itself again. The test waits for the
// report it expects after each step, so GNOME Web is never restarted:
//   1. a list switched on in Velmora, every blocker enabled for GNOME Web:
//      script and image blocked, the banner hidden, GNOME Web's own list out;
//   2. the list changed on the server and `velmora update`: the new rule acts;
//   3. the one blocker with entries switched off, the others (without
//      entries) still on: nothing blocks, neither Velmora's rules nor GNOME
//      Web's own list; switched on again, Velmora's rules act again;
//   4. `velmora extensions disable --all --browser gnome-web`: GNOME Web's keys
//      are as they were, its own list acts again and Velmora's rules do not.
//
// With VELMORA_GNOME_WEB_SCREENSHOT=FILE.png, step 1 also saves GNOME Web's
// window as a PNG (the README's picture).
#include "Velmora/Testing/LoopbackServer.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace velmora {
namespace {

using namespace std::chrono_literals;

constexpr auto generous = 120s; // GNOME Web starts and compiles in seconds; CI machines are slow

const char* page = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>A page with ads</title>
<style>
body { font: 18px Cantarell, sans-serif; margin: 32px; }
.box { padding: 12px; margin: 12px 0; border-radius: 8px; }
.ad-banner, .late-banner { background: #f66; color: white; }
.original-banner { background: #fc6; }
</style></head>
<body>
<h1>A page with ads</h1>
<p>Velmora's list hides the banner, blocks the script and the image.</p>
<div class="box ad-banner" id="banner">Banner ad</div>
<div class="box late-banner" id="late">Banner ad that a newer list hides</div>
<div class="box original-banner" id="original">Banner that GNOME Web's own list hides</div>
<img id="image" src="/ad.png" width="120" height="60" alt="">
<p id="status"></p>
<script src="/ad.js"></script>
<script>
const shown = id => getComputedStyle(document.getElementById(id)).display != 'none';
addEventListener('load', () => {
  const round = Number(sessionStorage.getItem('round') || 0) + 1;
  sessionStorage.setItem('round', round);
  const seen = [
    'script=' + (window.adScriptRan ? 'ran' : 'blocked'),
    'image=' + (document.getElementById('image').naturalWidth > 0 ? 'loaded' : 'blocked'),
    'banner=' + (shown('banner') ? 'shown' : 'hidden'),
    'late=' + (shown('late') ? 'shown' : 'hidden'),
    'original=' + (shown('original') ? 'shown' : 'hidden'),
  ];
  document.getElementById('status').textContent = 'Seen: ' + seen.join(', ');
  fetch('/report/' + String(round).padStart(6, '0') + '/' + seen.join('/'), { cache: 'no-store' })
    .finally(() => setTimeout(() => location.reload(), 1000));
});
</script>
</body></html>
)";

const char* firstList = "! Title: Test ads\n"
                        "||127.0.0.1^*/ad.js\n"
                        "||127.0.0.1^*/ad.png\n"
                        "127.0.0.1##.ad-banner\n";
const char* changedList = "! Title: Test ads\n"
                          "||127.0.0.1^*/ad.js\n"
                          "||127.0.0.1^*/ad.png\n"
                          "127.0.0.1##.ad-banner\n"
                          "127.0.0.1##.late-banner\n";

std::string pngBytes()
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 120, 60);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

void write(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string read(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// Xvfb's screen as it writes it to its -fbdir (an XWD image, 32 bits a pixel).
bool saveScreen(const std::filesystem::path& framebuffer, const std::filesystem::path& png)
{
    std::string xwd = read(framebuffer);
    auto field = [&](int index) {
        const auto* p = reinterpret_cast<const unsigned char*>(xwd.data()) + 4 * index;
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    };
    if (xwd.size() < 100 || field(11) != 32)
        return false;
    std::uint32_t headerSize = field(0), width = field(4), height = field(5), stride = field(12), colours = field(19);
    std::size_t offset = headerSize + 12 * std::size_t(colours);
    if (xwd.size() < offset + std::size_t(stride) * height)
        return false;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, int(width), int(height));
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(xwd.data()) + offset + std::size_t(stride) * y;
        for (std::uint32_t x = 0; x < width; ++x) { // least significant byte first: blue, green, red
            pixels[y * rowstride + 3 * x + 0] = row[4 * x + 2];
            pixels[y * rowstride + 3 * x + 1] = row[4 * x + 1];
            pixels[y * rowstride + 3 * x + 2] = row[4 * x + 0];
        }
    }
    bool saved = gdk_pixbuf_save(pixbuf, png.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved;
}

class GnomeWeb : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::filesystem::path(::testing::TempDir()) / ("gnome-web-" + std::to_string(getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        config = home / ".config";
        data = home / ".local/share";
        launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
        for (auto [name, value] : { std::pair { "HOME", home }, { "XDG_CONFIG_HOME", config }, { "XDG_DATA_HOME", data },
                 { "XDG_CACHE_HOME", home / ".cache" }, { "XDG_RUNTIME_DIR", home / "run" } })
            g_subprocess_launcher_setenv(launcher, name, value.c_str(), TRUE);
        std::filesystem::create_directories(home / "run");
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
        // GNOME Web and Velmora share GSettings' key file under the private
        // home, so the test's keys are GNOME Web's and nobody else's.
        g_subprocess_launcher_setenv(launcher, "GSETTINGS_BACKEND", "keyfile", TRUE);
        g_subprocess_launcher_unsetenv(launcher, "DBUS_SESSION_BUS_ADDRESS");
        g_subprocess_launcher_unsetenv(launcher, "WAYLAND_DISPLAY");
        g_subprocess_launcher_setenv(launcher, "NO_AT_BRIDGE", "1", TRUE);

        server.route("/page.html", { 200, page, { { "Content-Type", "text/html; charset=utf-8" }, { "Cache-Control", "no-store" } } });
        server.route("/ad.js", { 200, "window.adScriptRan = true;\n", { { "Content-Type", "text/javascript" }, { "Cache-Control", "no-store" } } });
        server.route("/ad.png", { 200, pngBytes(), { { "Content-Type", "image/png" }, { "Cache-Control", "no-store" } } });
        server.route("/list.txt", { 200, firstList, { { "Content-Type", "text/plain" } } });

        write(catalogues / "safari_rule_list.json",
            R"([{"title":"general","list":[{"id":1,"icon":"","title":"Test ads","description":"","count":0,"url":")"
                + server.url("/list.txt") + R"(","name":"test-ads"}]}])");
        write(catalogues / "region_rule_list.json", "[]");

        // GNOME Web's own list before Velmora: it hides the third banner.
        write(home / "original.json", R"([{"trigger":{"url-filter":".*"},"action":{"type":"css-display-none","selector":".original-banner"}}])");
        gchar* original = g_filename_to_uri((home / "original.json").c_str(), nullptr, nullptr);
        originalAddress = original;
        g_free(original);
        write(keyFile(), "[org/gnome/epiphany]\ncontent-filters=['" + originalAddress + "']\n"
                         "\n[org/gnome/epiphany/web]\nenable-safe-browsing=false\n");
    }

    void TearDown() override
    {
        for (GSubprocess* process : { epiphany, display }) {
            if (!process)
                continue;
            if (const char* id = g_subprocess_get_identifier(process))
                ::kill(-std::stoi(id), SIGTERM); // its own process group: the bus and WebKit's processes too
            g_subprocess_wait(process, nullptr, nullptr);
            g_object_unref(process);
        }
        g_clear_object(&launcher);
        std::filesystem::remove_all(home);
    }

    std::filesystem::path keyFile() const { return config / "glib-2.0/settings/keyfile"; }

    // Runs `velmora ARGS... --catalogues DIR`; its exit status, output in `output`.
    int velmora(std::vector<std::string> args)
    {
        std::vector<const char*> argv { VELMORA_CLI };
        args.push_back("--catalogues");
        args.push_back(catalogues.string());
        for (const auto& arg : args)
            argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        g_subprocess_launcher_set_flags(launcher, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE));
        GError* error = nullptr;
        GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
        g_subprocess_launcher_set_flags(launcher, G_SUBPROCESS_FLAGS_NONE);
        if (!process) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return -1;
        }
        gchar* text = nullptr;
        g_subprocess_communicate_utf8(process, nullptr, nullptr, &text, nullptr, nullptr);
        output = text ? text : "";
        g_free(text);
        int status = g_subprocess_get_if_exited(process) ? g_subprocess_get_exit_status(process) : -1;
        g_object_unref(process);
        return status;
    }

    // Xvfb on a display number it picks itself, its screen kept in a file.
    void startDisplay()
    {
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        std::filesystem::create_directories(home / "screen");
        g_subprocess_launcher_take_fd(launcher, pipe[1], 3);
        g_subprocess_launcher_set_child_setup(launcher, [](gpointer) { setpgid(0, 0); }, nullptr, nullptr);
        GError* error = nullptr;
        display = g_subprocess_launcher_spawn(launcher, &error, "Xvfb", "-displayfd", "3", "-screen", "0", "1024x680x24",
            "-fbdir", (home / "screen").c_str(), "-nolisten", "tcp", "-noreset", nullptr);
        ASSERT_NE(display, nullptr) << error->message;
        std::string number;
        char c;
        while (::read(pipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipe[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        g_subprocess_launcher_setenv(launcher, "DISPLAY", (":" + number).c_str(), TRUE);
    }

    // GNOME Web on a private bus and a private profile, sandbox off (containers
    // cannot give WebKit's web process one), in a process group of its own.
    void startGnomeWeb(const std::string& address)
    {
        g_subprocess_launcher_setenv(launcher, "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", TRUE);
        g_subprocess_launcher_set_child_setup(launcher, [](gpointer) { setpgid(0, 0); }, nullptr, nullptr);
        g_subprocess_launcher_set_stderr_file_path(launcher, (home / "epiphany.log").c_str());
        GError* error = nullptr;
        epiphany = g_subprocess_launcher_spawn(launcher, &error, "dbus-run-session", "--", "epiphany",
            ("--profile=" + (home / "profile").string()).c_str(), address.c_str(), nullptr);
        g_subprocess_launcher_set_stderr_file_path(launcher, nullptr);
        g_subprocess_launcher_unsetenv(launcher, "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
        ASSERT_NE(epiphany, nullptr) << error->message;
    }

    // The page's newest report, e.g. "script=blocked/image=blocked/...".
    std::string newestReport(int* round = nullptr) const
    {
        std::string newest;
        for (const std::string& path : server.requestedPaths()) {
            if (path.starts_with("/report/"))
                newest = path;
        }
        if (newest.empty())
            return {};
        if (round)
            *round = std::stoi(newest.substr(8, 6));
        return newest.substr(15);
    }

    // Waits for a page load after `afterRound` that saw `expected`.
    ::testing::AssertionResult waitForReport(const std::string& expected, int afterRound, int* round)
    {
        auto deadline = std::chrono::steady_clock::now() + generous;
        std::string seen;
        while (std::chrono::steady_clock::now() < deadline) {
            int newest = 0;
            seen = newestReport(&newest);
            if (newest > afterRound && seen == expected) {
                *round = newest;
                return ::testing::AssertionSuccess();
            }
            if (g_subprocess_get_identifier(epiphany) == nullptr)
                return ::testing::AssertionFailure() << "GNOME Web quit";
            std::this_thread::sleep_for(100ms); // polling the server's log, not a wait for time to pass
        }
        std::string log = read(home / "epiphany.log");
        return ::testing::AssertionFailure() << "GNOME Web never reported " << expected << "; last report: "
                                             << (seen.empty() ? "none" : seen) << "\nGNOME Web's messages, the last of them:\n"
                                             << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    }

    std::string keys() const
    {
        GKeyFile* file = g_key_file_new();
        g_key_file_load_from_file(file, keyFile().c_str(), G_KEY_FILE_NONE, nullptr);
        std::string text;
        for (const char* group : { "org/gnome/epiphany", "org/gnome/epiphany/web" }) {
            for (const char* key : { "content-filters", "enable-adblock" }) {
                if (gchar* value = g_key_file_get_value(file, group, key, nullptr)) {
                    text += std::string(key) + "=" + value + "\n";
                    g_free(value);
                }
            }
        }
        g_key_file_unref(file);
        return text;
    }

    std::filesystem::path home, config, data;
    std::filesystem::path catalogues = std::filesystem::path(::testing::TempDir()) / ("gnome-web-catalogues-" + std::to_string(getpid()));
    std::string originalAddress;
    std::string output;
    velmora::testing::LoopbackServer server;
    GSubprocessLauncher* launcher = nullptr;
    GSubprocess* display = nullptr;
    GSubprocess* epiphany = nullptr;
};

TEST_F(GnomeWeb, BlocksWithVelmorasListsFollowsAnUpdateAndIsAsItWasAfterwards)
{
    ASSERT_EQ(velmora({ "enable", "1" }), 0) << output;
    std::string before = keys();
    ASSERT_EQ(velmora({ "extensions", "enable", "--all", "--browser", "gnome-web" }), 0) << output;
    EXPECT_EQ(output.find("Flatpak"), std::string::npos) << output;
    std::string fed = keys();
    EXPECT_NE(fed.find("file://" + (data / "velmora/gnome-web/com.vorlet.net.general-").string()), std::string::npos) << fed;
    EXPECT_EQ(fed.find(originalAddress), std::string::npos) << "GNOME Web's own list stays out while Velmora feeds it: " << fed;
    ASSERT_EQ(velmora({ "extensions", "list", "--browser", "gnome-web" }), 0);
    EXPECT_NE(output.find("com.vorlet.net.general\tenabled"), std::string::npos) << output;

    ASSERT_NO_FATAL_FAILURE(startDisplay());
    ASSERT_NO_FATAL_FAILURE(startGnomeWeb(server.url("/page.html")));
    int round = 0;
    ASSERT_TRUE(waitForReport("script=blocked/image=blocked/banner=hidden/late=shown/original=shown", 0, &round));
    if (const char* screenshot = g_getenv("VELMORA_GNOME_WEB_SCREENSHOT")) {
        // Just after a report the page stands still for a second.
        ASSERT_TRUE(waitForReport("script=blocked/image=blocked/banner=hidden/late=shown/original=shown", round, &round));
        std::this_thread::sleep_for(300ms); // lets the last paint reach the screen; a picture, not an assertion
        EXPECT_TRUE(saveScreen(home / "screen/Xvfb_screen0", screenshot));
    }
    const char* epiphanyId = g_subprocess_get_identifier(epiphany);
    ASSERT_NE(epiphanyId, nullptr);
    std::string running = epiphanyId;

    server.route("/list.txt", { 200, changedList, { { "Content-Type", "text/plain" } } });
    ASSERT_EQ(velmora({ "update" }), 0) << output;
    ASSERT_TRUE(waitForReport("script=blocked/image=blocked/banner=hidden/late=hidden/original=shown", round, &round));
    EXPECT_STREQ(g_subprocess_get_identifier(epiphany), running.c_str()) << "the same GNOME Web, not restarted";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data / "velmora/gnome-web"), {}), 1)
        << "the replaced file is removed";

    ASSERT_EQ(velmora({ "extensions", "disable", "general", "--browser", "gnome-web" }), 0) << output;
    ASSERT_TRUE(waitForReport("script=ran/image=loaded/banner=shown/late=shown/original=shown", round, &round));
    ASSERT_TRUE(waitForReport("script=ran/image=loaded/banner=shown/late=shown/original=shown", round, &round)) << "and on the next load";
    ASSERT_EQ(velmora({ "extensions", "enable", "general", "--browser", "gnome-web" }), 0) << output;
    ASSERT_TRUE(waitForReport("script=blocked/image=blocked/banner=hidden/late=hidden/original=shown", round, &round));
    EXPECT_STREQ(g_subprocess_get_identifier(epiphany), running.c_str());

    ASSERT_EQ(velmora({ "extensions", "disable", "--all", "--browser", "gnome-web" }), 0) << output;
    EXPECT_EQ(keys(), before);
    ASSERT_TRUE(waitForReport("script=ran/image=loaded/banner=shown/late=shown/original=hidden", round, &round));
    EXPECT_STREQ(g_subprocess_get_identifier(epiphany), running.c_str());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data / "velmora/gnome-web"), {}), 0);
}

TEST_F(GnomeWeb, WithoutGnomeWebTheCommandSaysSoAndExitsWithTwo)
{
    // GNOME Web's schema out of sight: only the build's own schemas.
    g_subprocess_launcher_setenv(launcher, "XDG_DATA_DIRS", (home / "nowhere").c_str(), TRUE);
    std::filesystem::create_directories(home / ".var/app/org.gnome.Epiphany");
    EXPECT_EQ(velmora({ "extensions", "enable", "--all", "--browser", "gnome-web" }), 2);
    EXPECT_NE(output.find("GNOME Web is not installed"), std::string::npos) << output;
    EXPECT_NE(output.find("Flatpak"), std::string::npos) << "its Flatpak data folder was found: " << output;
    EXPECT_EQ(velmora({ "extensions", "list", "--browser", "gnome-web" }), 2) << output;
    EXPECT_FALSE(std::filesystem::exists(data / "velmora/gnome-web"));
}

} // namespace
} // namespace velmora
