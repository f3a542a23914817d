// Every rule class end to end: rules compiled into the content-filter store
// and written as a switched-on list for the extension host, pages served on
// loopback, effects read from inside the page and from WebKit's signals.

#include "Velmora/Browser/Window/BrowserView.h"

#include "Velmora/Browser/Window/BrowserTestSupport.h"
#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Platform/ObjectRef.h"
#include "Velmora/Updates/UserRules.h"

#include <gtest/gtest.h>

namespace velmora::browser {
namespace {

using namespace velmora::browser::testing;
using namespace std::chrono_literals;

// Saving a filter and switching it on both go by this identifier, so the tests use one constant
// for the two.
const std::string general(blockerIdentifiers[0]);

class BrowserViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body but not TearDown, which therefore has to
        // cope with a view and window that were never made.
        ASSERT_TRUE(initDisplay());
        folder = std::filesystem::path(::testing::TempDir())
            / ("velmora-browser-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The folder is named after the test, so tests do not share data; what an earlier run left
        // there must go, or its rules would still apply.
        std::filesystem::remove_all(folder);
        paths.emplace(AppPaths::underFolder(folder));
        // Each script leaves a mark on window, so a test can tell whether it ran. The files under
        // /ads/ are the ones the rules name; /ok.js and /pixel.png are the controls that must keep
        // loading.
        server.serve("/ads/tracker.js", "text/javascript", "window.trackerRan = true;");
        server.serve("/ok.js", "text/javascript", "window.okRan = true;");
        server.serve("/ads/banner.png", "image/png", pixelPng());
        server.serve("/pixel.png", "image/png", pixelPng());
        server.serveHtml("/script-image.html",
            "<!DOCTYPE html><title>t</title><script src=\"/ads/tracker.js\"></script><script src=\"/ok.js\"></script>"
            "<img id=\"banner\" src=\"/ads/banner.png\"><img id=\"pixel\" src=\"/pixel.png\">");
        server.serveHtml("/hiding.html",
            "<!DOCTYPE html><title>t</title><div class=\"ad-banner\" id=\"banner\">ad</div><div class=\"ad-side\" id=\"side\">side</div>");
        server.serveHtml("/injection.html", "<!DOCTYPE html><title>t</title><p class=\"promo\" id=\"promo\">promo</p>");
        // The page sets the flag and copies it at once. The copy can only be false if something
        // intercepted the assignment before this script ran.
        server.serveHtml("/scriptlet.html",
            "<!DOCTYPE html><title>t</title><script>window.adsAllowed = true; window.adsAllowedAtLoad = window.adsAllowed;</script>");
    }

    void TearDown() override
    {
        // The view goes first, while the window still holds the web view, so its destructor
        // disconnects from a live widget. Both steps do nothing when open was never called.
        view.reset();
        if (window)
            gtk_window_destroy(window);
    }

    // The rules as the general content blocker and as one switched-on list.
    void install(const std::vector<std::string>& rules, bool enabled = true)
    {
        saveFilter(*paths, general, rules);
        // The list is written whatever `enabled` says; the flag only switches the content filter.
        writeList(*paths, "1.txt", rules);
        BrowserSettings(paths->browserSettings()).setEnabled(general, enabled);
    }

    // The user's own rules, in the custom blocker's text, and whether the
    // user lets them run scripts.
    void installUserRules(const std::vector<std::string>& rules, bool trusted)
    {
        std::string text;
        for (const std::string& rule : rules)
            text += rule + "\n";
        std::ofstream(paths->userRules(), std::ios::binary) << text;
        userDefaults->setBool(UserRules::trustKey, trusted);
        BrowserSettings(paths->browserSettings()).setEnabled(blockerIdentifiers[7], true);
    }

    BrowserView& open()
    {
        BrowserView::Options options;
        options.engineSources = appEngineSources(*paths, userDefaults, std::make_shared<GResourceBundle>());
        view = std::make_unique<BrowserView>(*paths, std::move(options));
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(window, GTK_WIDGET(view->webView()));
        gtk_window_present(window);
        EXPECT_TRUE(waitFor([&] { return view->engineReady() && view->contentFilters().reloadCount() > 0; }));
        return *view;
    }

    // Loads the page and returns `expression` evaluated in it, as JSON.
    std::string visit(const std::string& address, const std::string& expression)
    {
        EXPECT_TRUE(loadAndWait(view->webView(), [&] { view->load(address); })) << address;
        // The text is placed after a return, so it must be a single expression. Results are
        // compared as JSON, which means a string comes back with its quotes: "\"none\"".
        return evaluate(view->webView(), "return " + expression + ";");
    }

    std::filesystem::path folder;
    std::optional<AppPaths> paths;
    std::shared_ptr<MemoryUserDefaults> userDefaults = std::make_shared<MemoryUserDefaults>();
    LoopbackServer server;
    std::unique_ptr<BrowserView> view;
    GtkWindow* window = nullptr;
};

const std::vector<std::string> blockingRules { "/ads/tracker.js", "/ads/banner.png" };
// Comparing with true turns a missing mark into false instead of undefined. An image that did not
// load has a natural width of 0, and the served pixel has 1.
const std::string scriptImageState = "[window.trackerRan === true, window.okRan === true, "
                                     "document.getElementById('banner').naturalWidth, document.getElementById('pixel').naturalWidth]";

TEST_F(BrowserViewTest, BlockedScriptAndImageDoNotLoad)
{
    install(blockingRules);
    open();
    EXPECT_EQ(visit(server.origin() + "/script-image.html", scriptImageState), "[false,true,0,1]");
    EXPECT_FALSE(server.wasRequested("/ads/tracker.js"));
    EXPECT_FALSE(server.wasRequested("/ads/banner.png"));
    EXPECT_TRUE(server.wasRequested("/pixel.png"));
    // The page's blocked count: the script and the image, not the pixel.
    EXPECT_TRUE(waitFor([&] { return view->blockedCount() == 2; })) << view->blockedCount();
}

// "||host^" blocks the host and its subdomains at any depth; a host that only
// ends with the same letters is another host. Names under "localhost" all
// reach the loopback server.
TEST_F(BrowserViewTest, HostRuleBlocksSubdomainsOfAnyDepth)
{
    const std::pair<std::string, bool> hosts[] = {
        { "track.localhost", true },
        { "a.track.localhost", true },
        { "b.a.track.localhost", true },
        { "c.b.a.track.localhost", true },
        { "untrack.localhost", false },
    };
    std::string html = "<!DOCTYPE html><title>t</title><script>window.ran = [];</script>";
    for (std::size_t i = 0; i < std::size(hosts); ++i) {
        const std::string path = "/depth" + std::to_string(i) + ".js";
        server.serve(path, "text/javascript", "window.ran.push(" + std::to_string(i) + ");");
        html += "<script src=\"" + server.origin(hosts[i].first) + path + "\"></script>";
    }
    server.serveHtml("/depths.html", html);
    install({ "||track.localhost^$script" });
    open();
    EXPECT_EQ(visit(server.origin() + "/depths.html", "window.ran"), "[4]");
    for (std::size_t i = 0; i < std::size(hosts); ++i) {
        SCOPED_TRACE(hosts[i].first);
        EXPECT_EQ(server.wasRequested("/depth" + std::to_string(i) + ".js"), !hosts[i].second);
    }
}

// "$ping" stops both kinds of ping WebKit sends (a beacon it types "other",
// <a ping> it types "ping"), and nothing else from the same address.
TEST_F(BrowserViewTest, PingRuleStopsBeaconsAndLinkPingsOnly)
{
    for (const char* path : { "/collect-beacon", "/collect-link", "/collect-fetch", "/collect-image", "/heard-beacon", "/heard-link" })
        server.serve(path, "image/png", pixelPng());
    server.serveHtml("/target.html", "<!DOCTYPE html><title>target</title>");
    server.serveHtml("/pings.html",
        "<!DOCTYPE html><title>t</title><img id=\"image\" src=\"/collect-image\">"
        "<a id=\"link\" href=\"/target.html\" ping=\"/collect-link /heard-link\">go</a>");
    install({ "/collect-$ping" });
    open();
    EXPECT_EQ(visit(server.origin() + "/pings.html",
                  "[navigator.sendBeacon('/collect-beacon', 'x'), navigator.sendBeacon('/heard-beacon', 'x'), "
                  "document.getElementById('image').naturalWidth]"),
        "[false,true,1]");
    EXPECT_EQ(evaluate(view->webView(), "return (await fetch('/collect-fetch')).status;"), "200");
    EXPECT_TRUE(loadAndWait(view->webView(), [&] { evaluate(view->webView(), "document.getElementById('link').click(); return 1;"); }));
    // The pings go out beside the navigation, in the order they are given:
    // once the allowed one sent after each blocked one has arrived, the
    // blocked one would have too.
    EXPECT_TRUE(waitFor([&] { return server.wasRequested("/heard-beacon") && server.wasRequested("/heard-link"); }));
    EXPECT_FALSE(server.wasRequested("/collect-beacon"));
    EXPECT_FALSE(server.wasRequested("/collect-link"));
    EXPECT_TRUE(server.wasRequested("/collect-fetch"));
    EXPECT_TRUE(server.wasRequested("/collect-image"));
    EXPECT_TRUE(server.wasRequested("/target.html"));
}

TEST_F(BrowserViewTest, DisabledContentBlockerBlocksNothing)
{
    install(blockingRules, /*enabled*/ false);
    open();
    // The same rules are installed as in the test above, so the only difference is the switch, and
    // all four parts load.
    EXPECT_EQ(visit(server.origin() + "/script-image.html", scriptImageState), "[true,true,1,1]");
    EXPECT_TRUE(server.wasRequested("/ads/tracker.js"));
    EXPECT_EQ(view->blockedCount(), 0u);
}

TEST_F(BrowserViewTest, ElementHidingAndItsException)
{
    // Two rules hide a class on every site and the third lifts one of them for a single host.
    install({ "##.ad-banner", "##.ad-side", "127.0.0.1#@#.ad-side" });
    open();
    const std::string displays = "[getComputedStyle(document.getElementById('banner')).display, "
                                 "getComputedStyle(document.getElementById('side')).display]";
    // The exception is for 127.0.0.1 only: the same page on another host
    // name keeps the element hidden.
    EXPECT_EQ(visit(server.origin() + "/hiding.html", displays), "[\"none\",\"block\"]");
    EXPECT_EQ(visit(server.origin("localhost") + "/hiding.html", displays), "[\"none\",\"none\"]");
}

TEST_F(BrowserViewTest, CssInjectionChangesTheStyleOfItsSiteOnly)
{
    install({ "127.0.0.1#$#.promo { color: rgb(255, 0, 0) !important; }" });
    open();
    const std::string color = "getComputedStyle(document.getElementById('promo')).color";
    EXPECT_EQ(visit(server.origin() + "/injection.html", color), "\"rgb(255, 0, 0)\"");
    // The same view was red a moment ago, so black also shows that the previous address's style
    // sheet was taken out again.
    EXPECT_EQ(visit(server.origin("localhost") + "/injection.html", color), "\"rgb(0, 0, 0)\"");
}

TEST_F(BrowserViewTest, ScriptletTakesEffectBeforeThePageScripts)
{
    install({ "127.0.0.1##+js(set, adsAllowed, false)" });
    open();
    // The page itself assigns true, so false means the scriptlet was in place before the first
    // inline script.
    EXPECT_EQ(visit(server.origin() + "/scriptlet.html", "window.adsAllowedAtLoad"), "false");
    EXPECT_EQ(visit(server.origin("localhost") + "/scriptlet.html", "window.adsAllowedAtLoad"), "true");
}

// A site with an excluded subdomain: the hiding rule (the browser's) and the
// scriptlet (the engine's) apply on the site and its other subdomains, not
// on the excluded one or below it.
TEST_F(BrowserViewTest, RulesForASiteLeaveItsExcludedSubdomainAlone)
{
    install({ "site.localhost,~b.site.localhost##.ad-banner", "site.localhost,~b.site.localhost##+js(set, adsAllowed, false)" });
    open();
    const std::pair<const char*, bool> hosts[] = {
        { "site.localhost", true },
        { "a.site.localhost", true },
        { "b.site.localhost", false },
        { "c.b.site.localhost", false },
        { "other.localhost", false },
    };
    for (const auto& [host, applies] : hosts) {
        SCOPED_TRACE(host);
        EXPECT_EQ(visit(server.origin(host) + "/hiding.html", "getComputedStyle(document.getElementById('banner')).display"),
            applies ? "\"none\"" : "\"block\"");
        EXPECT_EQ(visit(server.origin(host) + "/scriptlet.html", "window.adsAllowedAtLoad"), applies ? "false" : "true");
    }
}

TEST_F(BrowserViewTest, ScriptRuleAndExtendedCssApplyToTheirSite)
{
    server.serveHtml("/advanced.html",
        "<!DOCTYPE html><title>t</title><script>window.seenAtLoad = window.injectedByList;</script>"
        "<div id=\"box\"><span class=\"sponsor\">s</span></div><div id=\"plain\"><span>p</span></div>"
        "<div id=\"text\">Sponsored</div>");
    install({ "127.0.0.1#?#div:has(> .sponsor)", "127.0.0.1#?#div:has-text(Sponsored)" });
    installUserRules({ "127.0.0.1#%#window.injectedByList = 'yes';" }, /*trusted*/ true);
    open();
    const std::string state = "return [window.seenAtLoad === 'yes', getComputedStyle(document.getElementById('box')).display, "
                              "getComputedStyle(document.getElementById('plain')).display, getComputedStyle(document.getElementById('text')).display]";
    // Extended CSS applies after the page is parsed: the state is read until
    // it is the expected one, then again after the page's next timer and
    // frame, when nothing may have changed it.
    const std::string later = "await new Promise((done) => setTimeout(() => requestAnimationFrame(done), 100)); " + state;
    for (const auto& [host, expected] : { std::pair { "127.0.0.1", "[true,\"none\",\"block\",\"none\"]" },
             std::pair { "localhost", "[false,\"block\",\"block\",\"block\"]" } }) {
        SCOPED_TRACE(host);
        EXPECT_TRUE(loadAndWait(view->webView(), [&] { view->load(server.origin(host) + "/advanced.html"); }));
        std::string seen;
        EXPECT_TRUE(waitFor([&] { return (seen = evaluate(view->webView(), state)) == expected; })) << seen;
        EXPECT_EQ(evaluate(view->webView(), later), expected);
    }
}

// A list's own scripts and trusted-only scriptlets never run; the user's
// own rules run them once the user allows it.
TEST_F(BrowserViewTest, ScriptsRunOnlyFromTrustedSources)
{
    server.serveHtml("/scripts.html",
        "<!DOCTYPE html><title>t</title><script>window.seen = [window.fromList === 'yes', window.fromUser === 'yes', "
        "'marker' === 'mark' + 'er'];</script>");
    // The node-text scriptlets would rewrite the page's script before it runs.
    install({ "127.0.0.1#%#window.fromList = 'yes';", "127.0.0.1##+js(trusted-rpnt, script, marker, changed)",
        "127.0.0.1##+js(rpnt, script, marker, changed)" });
    installUserRules({ "127.0.0.1#%#window.fromUser = 'yes';" }, /*trusted*/ false);
    open();
    EXPECT_EQ(visit(server.origin() + "/scripts.html", "window.seen"), "[false,false,true]");
    EXPECT_EQ(view->engineHost()->advancedRuleCount(), 0u);

    // Trust given to the user's rules reaches the engine without a restart.
    userDefaults->setBool(UserRules::trustKey, true);
    const unsigned engines = view->engineCount();
    view->refreshEngine();
    EXPECT_TRUE(waitFor([&] { return view->engineCount() > engines; }));
    EXPECT_EQ(visit(server.origin() + "/scripts.html", "window.seen"), "[false,true,true]");
}

// Every blocker switched off: nothing is injected, not even by the engine.
TEST_F(BrowserViewTest, AllBlockersOffInjectNothing)
{
    install({ "127.0.0.1##+js(set, adsAllowed, false)", "127.0.0.1#$#.promo { color: rgb(255, 0, 0) !important; }" }, /*enabled*/ false);
    installUserRules({ "127.0.0.1##+js(set, adsAllowed, false)" }, /*trusted*/ true);
    for (std::string_view identifier : blockerIdentifiers)
        BrowserSettings(paths->browserSettings()).setEnabled(identifier, false);
    open();
    EXPECT_EQ(view->engineHost()->lists().size(), 0u);
    EXPECT_EQ(visit(server.origin() + "/scriptlet.html", "window.adsAllowedAtLoad"), "true");
    EXPECT_EQ(visit(server.origin() + "/injection.html", "getComputedStyle(document.getElementById('promo')).color"), "\"rgb(0, 0, 0)\"");
    // Switching the general blocker on brings its list's rules back.
    BrowserSettings(paths->browserSettings()).setEnabled(general, true);
    EXPECT_TRUE(waitFor([&] { return view->engineHost()->lists().size() == 1; }));
    EXPECT_EQ(visit(server.origin() + "/scriptlet.html", "window.adsAllowedAtLoad"), "false");
}

// A list's CSS that tries to leave its rule or load a resource keyed on a
// field's value (the classic way to read a password field through CSS) leaks
// nothing to the server: each break-out form fails alone, and the list's
// other rules still apply. Each form aims at a field of its own, so that one
// cannot hide another; a style sheet added outside the lists shows that the
// page would leak.
TEST_F(BrowserViewTest, CssBreakOutsLeakNothing)
{
    // Style sheets from outside the page have no base address: the targets
    // are written whole.
    const std::string to = server.origin() + "/leak/";
    auto field = [](int i) { return "#f" + std::to_string(i) + "[value^=\"s\"]"; };
    const std::vector<std::string> breakOuts = {
        "127.0.0.1##.x } " + field(0) + " { background-image: url(" + to + "brace) } .y",
        "127.0.0.1##.x { background-image: url(" + to + "hiding-block) }",
        "127.0.0.1#?#x:has(y) { } " + field(2) + " { background-image: url(" + to + "extended) } z:has(w)",
        "127.0.0.1#$#" + field(3) + " { background-image: \\75 rl(" + to + "escape) }",
        "127.0.0.1#$#" + field(4) + " { background-image: image-set(\"" + to + "image-set\" 1x) }",
        "127.0.0.1#$#" + field(5) + " { background-image: -webkit-image-set(\"" + to + "webkit-image-set\" 1x) }",
        "127.0.0.1#$#.a { color: red } @import \"" + to + "import\"; .b { color: red }",
        "127.0.0.1#$#@import \"" + to + "import-first\"; .a { color: red }",
        "127.0.0.1#$#.a { color: red } " + field(7) + " { background-image: url(" + to + "second-rule) }",
        "127.0.0.1#$#" + field(8) + " { background-image: u/**/rl(" + to + "comment) }",
        "127.0.0.1##" + field(9) + ":style(background-image: URL(" + to + "style))",
    };
    std::string html = "<!DOCTYPE html><title>t</title><form>";
    for (std::size_t i = 0; i <= breakOuts.size(); ++i)
        html += "<input id=\"f" + std::to_string(i) + "\" value=\"s3cret\" style=\"width:100px;height:30px\">";
    server.serveHtml("/form.html", html + "</form><div class=\"ad\" id=\"ad\">ad</div>");
    std::vector<std::string> rules = breakOuts;
    // The list's ordinary rules, which must still apply.
    rules.push_back("127.0.0.1##.ad");
    rules.push_back("127.0.0.1#$#input { color: rgb(1, 2, 3) !important; }");
    install(rules);
    open();
    const std::string state = "[getComputedStyle(document.getElementById('ad')).display, getComputedStyle(document.getElementById('f0')).color]";
    EXPECT_EQ(visit(server.origin() + "/form.html", state), "[\"none\",\"rgb(1, 2, 3)\"]");

    // The page would leak: the same trick from outside the lists is fetched.
    const int last = static_cast<int>(breakOuts.size());
    WebKitUserStyleSheet* control = webkit_user_style_sheet_new((field(last) + " { background-image: url(" + to + "control) }").c_str(),
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view->webView()), control);
    webkit_user_style_sheet_unref(control);
    visit(server.origin() + "/form.html", "1");
    EXPECT_TRUE(waitFor([&] { return server.wasRequested("/leak/control"); }));
    // The style pass that fetched the control fetched every other target at
    // once: a frame and a round trip of the page's own later, they are in.
    evaluate(view->webView(), "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)));"
                              "await fetch('/after-the-style-pass'); return 1;");
    EXPECT_TRUE(server.wasRequested("/after-the-style-pass"));

    for (const std::string& path : server.requested()) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(!path.starts_with("/leak/") || path == "/leak/control");
    }
}

TEST_F(BrowserViewTest, DocumentExceptionSwitchesBlockingOffForItsSite)
{
    std::vector<std::string> rules = blockingRules;
    rules.push_back("#$#.promo { color: rgb(255, 0, 0) !important; }");
    rules.push_back("##+js(set, adsAllowed, false)");
    // The exception has to cancel all three kinds at once: blocked loads, the injected style and
    // the scriptlet. The other rules name no host, so without it they would hold on localhost too.
    rules.push_back("@@||localhost^$document");
    install(rules);
    open();
    const std::string color = "getComputedStyle(document.getElementById('promo')).color";
    EXPECT_EQ(visit(server.origin("localhost") + "/script-image.html", scriptImageState), "[true,true,1,1]");
    EXPECT_EQ(visit(server.origin("localhost") + "/injection.html", color), "\"rgb(0, 0, 0)\"");
    EXPECT_EQ(visit(server.origin("localhost") + "/scriptlet.html", "window.adsAllowedAtLoad"), "true");
    // Other sites stay blocked.
    EXPECT_EQ(visit(server.origin() + "/script-image.html", scriptImageState), "[false,true,0,1]");
    // Visiting the other host afterwards in the same view shows that the exception does not stick
    // to the view.
    EXPECT_EQ(visit(server.origin() + "/injection.html", color), "\"rgb(255, 0, 0)\"");
    EXPECT_EQ(visit(server.origin() + "/scriptlet.html", "window.adsAllowedAtLoad"), "false");
}

TEST_F(BrowserViewTest, FilterSavedWhileBrowsingIsPickedUpWithoutRestart)
{
    // Switched on before any filter is saved, so the first visit has nothing to block.
    BrowserSettings(paths->browserSettings()).setEnabled(general, true);
    open();
    EXPECT_EQ(visit(server.origin() + "/script-image.html", scriptImageState), "[true,true,1,1]");
    // Taken before saving, so that a reload right after the save is still seen as a higher number.
    unsigned reloads = view->contentFilters().reloadCount();
    saveFilter(*paths, general, blockingRules);
    // A higher count alone would not show that this filter is in force, so its identifier must be
    // among the active ones as well.
    ASSERT_TRUE(waitFor([&] { return view->contentFilters().reloadCount() > reloads && view->contentFilters().active().contains(general); }));
    EXPECT_EQ(visit(server.origin() + "/script-image.html", scriptImageState), "[false,true,0,1]");
}

TEST_F(BrowserViewTest, ListSwitchedOnWhileBrowsingRebuildsTheEngine)
{
    // List 1 of the shipped catalogue feeds the general blocker.
    BrowserSettings(paths->browserSettings()).setEnabled(general, true);
    open();
    const std::string color = "getComputedStyle(document.getElementById('promo')).color";
    EXPECT_EQ(visit(server.origin() + "/injection.html", color), "\"rgb(0, 0, 0)\"");
    unsigned engines = view->engineCount();
    writeList(*paths, "1.txt", { "127.0.0.1#$#.promo { color: rgb(255, 0, 0) !important; }" });
    ASSERT_TRUE(waitFor([&] { return view->engineCount() > engines; }));
    EXPECT_EQ(visit(server.origin() + "/injection.html", color), "\"rgb(255, 0, 0)\"");
    // Switched off again (the app removes the list's file).
    engines = view->engineCount();
    std::filesystem::remove(paths->files() / "1.txt");
    ASSERT_TRUE(waitFor([&] { return view->engineCount() > engines; }));
    EXPECT_EQ(visit(server.origin() + "/injection.html", color), "\"rgb(0, 0, 0)\"");
}

TEST_F(BrowserViewTest, AddressThatCannotBeLoadedShowsAnErrorPage)
{
    open();
    // A port nobody listens on: bound and never listened on, and held until the load
    // has failed, so that no other program on the machine can take it in between.
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    auto heldPort = ObjectRef<GSocket>::adopt(socket);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    ASSERT_TRUE(g_socket_bind(socket, any, FALSE, nullptr));
    GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
    unsigned port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    for (gpointer object : { gpointer(bound), gpointer(any), gpointer(loopback) })
        g_object_unref(object);
    std::string address = "http://127.0.0.1:" + std::to_string(port) + "/nothing-here";
    EXPECT_TRUE(loadAndWait(view->webView(), [&] { view->load(address); }));
    // The failed load finishes first; the error page replaces it right after.
    std::string heading;
    EXPECT_TRUE(waitFor([&] {
        heading = evaluate(view->webView(), "return document.querySelector('h1') && document.querySelector('h1').textContent;");
        return heading != "null";
    }));
    EXPECT_EQ(heading, "\"Cannot open this page\"");
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view->webView())), address);
    EXPECT_NE(evaluate(view->webView(), "return document.getElementById('reason').textContent;"), "\"\"");
}

TEST_F(BrowserViewTest, LinkAskingForANewWindowOpensInTheSameView)
{
    server.serveHtml("/target.html", "<!DOCTYPE html><title>target</title>");
    server.serveHtml("/links.html", "<!DOCTYPE html><title>links</title><a id=\"out\" href=\"/target.html\" target=\"_blank\">out</a>");
    open();
    visit(server.origin() + "/links.html", "1");
    // Here the load is started by the page's own click rather than by load, and it must arrive in
    // the view being waited on.
    EXPECT_TRUE(loadAndWait(view->webView(), [&] { evaluate(view->webView(), "document.getElementById('out').click(); return 1;"); }));
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view->webView())), server.origin() + "/target.html");
}

TEST_F(BrowserViewTest, BrowsingIsEphemeralByDefault)
{
    open();
    WebKitNetworkSession* session = nullptr;
    g_object_get(view->webView(), "network-session", &session, nullptr);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(webkit_network_session_is_ephemeral(session));
    g_object_unref(session);

    BrowserView::Options keepData;
    keepData.keepData = true;
    BrowserView keeping(*paths, std::move(keepData));
    g_object_get(keeping.webView(), "network-session", &session, nullptr);
    EXPECT_FALSE(webkit_network_session_is_ephemeral(session));
    g_object_unref(session);
    EXPECT_TRUE(waitFor([&] { return keeping.engineReady(); }));
}

} // namespace
} // namespace velmora::browser
