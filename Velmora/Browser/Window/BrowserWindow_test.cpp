// The window as a user drives it: the address entry, the preferences'
// blocker switches, the blocked count, back and forward; and a smoke test
// with the real EasyList.

#include "Velmora/Browser/Window/BrowserWindow.h"

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "Velmora/Browser/Window/BrowserTestSupport.h"
#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Updates/UpdatePipeline.h"

#include <gtest/gtest.h>

#include <fstream>
#include <re2/re2.h>
#include <sstream>

namespace velmora::browser {
namespace {

using namespace velmora::browser::testing;
using namespace std::chrono_literals;

// The one blocker the tests save rules for and switch; the others serve only to check the
// preferences' list.
const std::string general(blockerIdentifiers[0]);

// Gives each test its own folder and a local server with a page of blockable and harmless
// requests. No window exists until open() is called, so a test can first write the lists, filters
// and settings the window is to start with.
class BrowserWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test's body but not TearDown, which is why TearDown
        // checks for a null window.
        ASSERT_TRUE(initDisplay());
        folder = std::filesystem::path(::testing::TempDir())
            / ("velmora-window-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The folder is named after the test, so what an earlier run of the same test stored would
        // otherwise be read again.
        std::filesystem::remove_all(folder);
        paths.emplace(AppPaths::underFolder(folder));
        // Each script leaves its own mark on the page. The one under /ads/ is the one to block;
        // /ok.js has to run in every case, which shows that the page itself loaded.
        server.serve("/ads/tracker.js", "text/javascript", "window.trackerRan = true;");
        server.serve("/ok.js", "text/javascript", "window.okRan = true;");
        server.serve("/ads/banner.png", "image/png", pixelPng());
        server.serveHtml("/page.html",
            "<!DOCTYPE html><title>Test page</title><script src=\"/ads/tracker.js\"></script><script src=\"/ok.js\"></script>"
            "<img src=\"/ads/banner.png\">");
        server.serveHtml("/second.html", "<!DOCTYPE html><title>Second</title>");
    }

    // Closing the window lets go of all it holds: its view goes with it.
    void TearDown() override
    {
        if (!window)
            return;
        // GObject sets the pointer to null when the window goes, so the check after the destroy
        // call fails if something still keeps the window.
        g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
        gtk_window_destroy(GTK_WINDOW(window));
        EXPECT_EQ(window, nullptr);
    }

    void open()
    {
        window = browserWindowNew(nullptr, *paths, BrowserView::Options {});
        gtk_window_present(GTK_WINDOW(window));
        // A page loaded before the engine is ready and the filters have reloaded once might be
        // shown without the stored rules, so each test waits for both.
        EXPECT_TRUE(waitFor([&] { return view().engineReady() && view().contentFilters().reloadCount() > 0; }));
    }

    BrowserView& view() { return browserWindowView(window); }

    // Types into the address entry and presses Enter; waits for the load.
    void enterAddress(const std::string& text)
    {
        gtk_editable_set_text(GTK_EDITABLE(browserWindowAddressEntry(window)), text.c_str());
        // Emitting "activate" takes the same way as the Enter key: onAddressActivate, then
        // browserWindowOpenEntry.
        EXPECT_TRUE(loadAndWait(view().webView(), [&] { g_signal_emit_by_name(browserWindowAddressEntry(window), "activate"); })) << text;
    }

    // Comparing with true turns a mark that was never set into false. "[false,true]" therefore
    // means the tracker was blocked and the harmless script ran.
    std::string pageState() { return evaluate(view().webView(), "return [window.trackerRan === true, window.okRan === true];"); }
    std::string blockedText() { return gtk_label_get_text(browserWindowBlockedLabel(window)); }

    std::filesystem::path folder;
    std::optional<AppPaths> paths;
    LoopbackServer server;
    BrowserWindow* window = nullptr;
};

TEST_F(BrowserWindowTest, SwitchingABlockerOnInThePreferencesBlocksOnTheNextLoad)
{
    // The filter is saved but its blocker is not enabled, so the first load must run both scripts
    // and count nothing.
    saveFilter(*paths, general, { "/ads/tracker.js", "/ads/banner.png" });
    open();
    std::string address = server.origin() + "/page.html";
    // Typed without its scheme, as a user would; the next line checks that the view was given the
    // full http address.
    enterAddress(address.substr(std::string("http://").size()));
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view().webView())), address);
    EXPECT_EQ(pageState(), "[true,true]");
    EXPECT_EQ(blockedText(), "0 blocked");

    BrowserPreferences& preferences = browserWindowShowPreferences(window);
    GtkSwitch* toggle = preferences.blockerSwitch(general);
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(gtk_switch_get_active(toggle));
    // A reload that was already running when the switch moved completes
    // first and counts too: wait for the one that holds the filter.
    ContentFilters& filters = view().contentFilters();
    // Taken before the switch moves. A higher count alone could come from a reload already under
    // way, hence the second condition on the active filters.
    unsigned reloads = filters.reloadCount();
    gtk_widget_activate(GTK_WIDGET(toggle));
    // Read through a new BrowserSettings on the same path, so this checks what was stored and not
    // what the switch shows.
    EXPECT_TRUE(BrowserSettings(paths->browserSettings()).isEnabled(general));
    ASSERT_TRUE(waitFor([&] { return filters.reloadCount() > reloads && filters.active().contains(general); }));

    enterAddress(address);
    EXPECT_EQ(pageState(), "[false,true]");
    // One script and one image are blocked, hence 2. The label is waited for because the count
    // need not be final when the load ends.
    EXPECT_TRUE(waitFor([&] { return blockedText() == "2 blocked"; })) << blockedText();

    // And off again.
    reloads = filters.reloadCount();
    gtk_widget_activate(GTK_WIDGET(toggle));
    EXPECT_FALSE(BrowserSettings(paths->browserSettings()).isEnabled(general));
    // The same wait turned round: the filter has to be gone from the active ones before the page
    // is loaded again.
    ASSERT_TRUE(waitFor([&] { return filters.reloadCount() > reloads && !filters.active().contains(general); }));
    enterAddress(address);
    EXPECT_EQ(pageState(), "[true,true]");
}

TEST_F(BrowserWindowTest, PreferencesShowOneSwitchPerBlockerWithTheStoredState)
{
    // Only the third blocker is stored as on, before the preferences exist, so the loop expects
    // exactly one active switch and would notice states shown on the wrong row.
    BrowserSettings(paths->browserSettings()).setEnabled(blockerIdentifiers[2], true);
    open();
    BrowserPreferences& preferences = browserWindowShowPreferences(window);
    for (std::string_view identifier : blockerIdentifiers) {
        SCOPED_TRACE(identifier);
        GtkSwitch* toggle = preferences.blockerSwitch(identifier);
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(gtk_switch_get_active(toggle), identifier == blockerIdentifiers[2]);
    }
    EXPECT_EQ(blockerTitle("com.vorlet.net.mobileWebsites"), "Mobile websites");
    gtk_widget_activate(GTK_WIDGET(preferences.keepDataSwitch()));
    EXPECT_TRUE(BrowsingPreferences(paths->browserSettings()).keepsData());
}

TEST_F(BrowserWindowTest, BackAndForwardFollowTheHistory)
{
    open();
    // A new window has no history to go back to.
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(browserWindowBackButton(window))));
    enterAddress(server.origin() + "/page.html");
    enterAddress(server.origin() + "/second.html");
    EXPECT_TRUE(waitFor([&] { return gtk_widget_get_sensitive(GTK_WIDGET(browserWindowBackButton(window))); }));
    // Going back is a load of its own and has to end before the entry is read; onUriChanged is
    // what puts the first page's address there.
    EXPECT_TRUE(loadAndWait(view().webView(), [&] { gtk_widget_activate(GTK_WIDGET(browserWindowBackButton(window))); }));
    EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(browserWindowAddressEntry(window)))), server.origin() + "/page.html");
    EXPECT_TRUE(waitFor([&] { return gtk_widget_get_sensitive(GTK_WIDGET(browserWindowForwardButton(window))); }));
}

TEST_F(BrowserWindowTest, EntryThatIsNoAddressShowsTheErrorPage)
{
    open();
    enterAddress("two words");
    // evaluate gives the result as JSON, so a string comes back with its quotes.
    EXPECT_EQ(evaluate(view().webView(), "return document.querySelector('h1').textContent;"), "\"Cannot open this page\"");
}

// EasyList, converted once here as the app converts it: a page that requests
// a few addresses from the list gets them blocked.
// The header's switch turns blocking off for the page's site and on again;
// each time the page is loaded again as it now is.
TEST_F(BrowserWindowTest, SiteSwitchTurnsBlockingOffAndOnForThePagesSite)
{
    // The page has no style of its own, so the paragraph is black unless the rule below colours
    // it.
    server.serveHtml("/styled.html", "<!DOCTYPE html><title>Styled</title><p id=\"promo\" class=\"promo\">x</p>");
    // A rule for the server's own host that adds a style. Red text thus shows that blocking is on
    // for the site, without a request having to be blocked.
    writeList(*paths, "1.txt", { "127.0.0.1#$#.promo { color: rgb(255, 0, 0) !important; }" });
    BrowserSettings(paths->browserSettings()).setEnabled(general, true);
    open();
    WebKitWebView* webView = view().webView();
    GtkToggleButton* toggle = browserWindowSiteBlockingButton(window);
    const std::string color = "return getComputedStyle(document.getElementById('promo')).color;";
    enterAddress(server.origin() + "/styled.html");
    EXPECT_EQ(evaluate(webView, color), "\"rgb(255, 0, 0)\"");
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(toggle)));
    EXPECT_FALSE(gtk_toggle_button_get_active(toggle));

    // Setting the button from code emits "toggled" just as a click does, and the handler reloads
    // the page itself; the test only waits for that load.
    ASSERT_TRUE(loadAndWait(webView, [&] { gtk_toggle_button_set_active(toggle, TRUE); }));
    // The allow list holds the host alone, without scheme or port, though the server's address has
    // both.
    EXPECT_EQ(view().allowedHosts(), std::vector<std::string> { "127.0.0.1" });
    EXPECT_TRUE(gtk_toggle_button_get_active(toggle));
    EXPECT_EQ(evaluate(webView, color), "\"rgb(0, 0, 0)\"");

    ASSERT_TRUE(loadAndWait(webView, [&] { gtk_toggle_button_set_active(toggle, FALSE); }));
    EXPECT_TRUE(view().allowedHosts().empty());
    EXPECT_FALSE(gtk_toggle_button_get_active(toggle));
    EXPECT_EQ(evaluate(webView, color), "\"rgb(255, 0, 0)\"");

    // A page without a site has no switch.
    browserWindowOpenEntry(window, "not an address at all");
    // The error page has no site, so updateSiteBlocking makes the button insensitive when the
    // address changes.
    EXPECT_TRUE(waitFor([&] { return !gtk_widget_get_sensitive(GTK_WIDGET(toggle)); }));
}

// The content blockers are compiled again with the site's exception: the
// page loads again by itself once they are, not only when the user reloads.
TEST_F(BrowserWindowTest, SiteSwitchLiftsTheContentBlockersOnThePageOnceCompiled)
{
    const std::vector<std::string> rules { "/ads/tracker.js", "/ads/banner.png" };
    // The same two rules are stored three times: as the source list, as the converted rules file
    // and as the saved filter. The window starts from the saved filter, while the site switch
    // compiles the blockers anew.
    writeList(*paths, "1.txt", rules);
    ContentBlockerConverter converter;
    // Opening an output stream creates no folders, so without this the rules file would silently
    // not be written.
    std::filesystem::create_directories(paths->container());
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // window is opened.
    std::ofstream(UpdatePipeline::rulesFile(*paths, 1))
        << converter.convertText("/ads/tracker.js\n/ads/banner.png\n", { .safariVersion = SafariVersion::safari16_4(), .optimize = true }).converted;
    saveFilter(*paths, general, rules);
    BrowserSettings(paths->browserSettings()).setEnabled(general, true);
    open();
    GtkToggleButton* toggle = browserWindowSiteBlockingButton(window);
    enterAddress(server.origin() + "/page.html");
    EXPECT_EQ(pageState(), "[false,true]");

    // This load is the immediate reload, which may still run with the old content blockers, so the
    // page's state is not checked yet.
    ASSERT_TRUE(loadAndWait(view().webView(), [&] { gtk_toggle_button_set_active(toggle, TRUE); }));
    // The page changes only with the second load, which the window starts itself after the
    // compile. Polling covers both loads, and the long limit leaves time for compiling.
    EXPECT_TRUE(waitFor([&] { return pageState() == "[true,true]"; }, 120s)) << pageState();

    ASSERT_TRUE(loadAndWait(view().webView(), [&] { gtk_toggle_button_set_active(toggle, FALSE); }));
    EXPECT_TRUE(waitFor([&] { return pageState() == "[false,true]"; }, 120s)) << pageState();
}

TEST_F(BrowserWindowTest, RealEasyListBlocksItsAddresses)
{
    const std::filesystem::path list = "/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/assets/thirdparties/easylist/easylist.txt";
    if (!std::filesystem::exists(list))
        GTEST_SKIP() << "EasyList (webext-ublock-origin-firefox) is not installed";
    std::ifstream file(list, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> rules;
    std::vector<std::string> listed; // plain path rules such as "/somead.js"
    // Matches a single path segment only: "/somead.js" fits, "/ads/somead.js" does not because of
    // its second slash, and neither do rules with options or wildcards.
    const RE2 plainScript(R"(/[a-zA-Z0-9_-]+\.js)");
    for (std::string line; std::getline(text, line);) {
        // getline cuts at the line feed only, so a list with Windows line ends would keep a
        // carriage return on each rule and match nothing here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The first three plain rules are copied for the page, while every line still goes to the
        // filter. The copy has to come before the move below empties the line.
        if (listed.size() < 3 && RE2::FullMatch(line, plainScript))
            listed.push_back(line);
        rules.push_back(std::move(line));
    }
    // The number of blocked requests expected at the end rests on these three.
    ASSERT_EQ(listed.size(), 3u);
    saveFilter(*paths, general, rules);
    BrowserSettings(paths->browserSettings()).setEnabled(general, true);

    std::string html = "<!DOCTYPE html><title>EasyList</title>";
    for (const std::string& path : listed) {
        // Any of the listed scripts that runs defines the counter, so an undefined counter means
        // that none of them ran.
        server.serve(path, "text/javascript", "window.listedRan = (window.listedRan || 0) + 1;");
        html += "<script src=\"" + path + "\"></script>";
    }
    // Matched by no expected rule, this last script shows that the page ran to its end and that
    // the filter does not simply block everything.
    html += "<script src=\"/ok.js\"></script>";
    server.serveHtml("/easylist.html", html);

    open();
    enterAddress(server.origin() + "/easylist.html");
    EXPECT_EQ(evaluate(view().webView(), "return [window.listedRan === undefined, window.okRan === true];"), "[true,true]");
    // Checks the server's side as well: a blocked script must not even be requested, not merely
    // kept from running.
    for (const std::string& path : listed)
        EXPECT_FALSE(server.wasRequested(path)) << path;
    EXPECT_TRUE(server.wasRequested("/ok.js"));
    EXPECT_TRUE(waitFor([&] { return blockedText() == "3 blocked"; })) << blockedText();
}

} // namespace
} // namespace velmora::browser
