// Every frame gets its own site's answer, however its page was reached: two
// sites on loopback (127.0.0.1 and localhost, one server) each with a
// scriptlet, an extended-CSS hiding rule and an injected style, pages
// reached the ways users reach them, and the state read from inside each
// page and frame.

#include "Velmora/Browser/Window/BrowserView.h"

#include "Velmora/Browser/Window/BrowserTestSupport.h"
#include "Velmora/Platform/BlockerIdentifiers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>

namespace velmora::browser {
namespace {

using namespace velmora::browser::testing;
using namespace std::chrono_literals;

const std::string general(blockerIdentifiers[0]);

// Site A is 127.0.0.1, site B is localhost.
const std::vector<std::string> siteRules {
    "127.0.0.1##+js(set, scriptletA, true)",
    "localhost##+js(set, scriptletB, true)",
    "127.0.0.1#?#div:has(> .hideA)",
    "localhost#?#div:has(> .hideB)",
    "127.0.0.1#$#.styledA { color: rgb(255, 0, 0) !important; }",
    "localhost#$#.styledB { color: rgb(255, 0, 0) !important; }",
};

// What a document shows, read by its own script: whether each site's
// scriptlet had run when the page's first script did, whether each site's
// hiding rule hides its element, and whether each site's style applies.
const std::string documentBody = R"HTML(
<script>window.atStart = [window.scriptletA === true, window.scriptletB === true];</script>
<div id="boxA"><span class="hideA">a</span></div><div id="boxB"><span class="hideB">b</span></div>
<p id="styledA" class="styledA">a</p><p id="styledB" class="styledB">b</p>
<script>
function velmoraState() {
    const hidden = (id) => getComputedStyle(document.getElementById(id)).display === 'none';
    const styled = (id) => getComputedStyle(document.getElementById(id)).color === 'rgb(255, 0, 0)';
    return [['scriptlet', ...atStart], ['hidden', hidden('boxA'), hidden('boxB')], ['styled', styled('styledA'), styled('styledB')]];
}
</script>
)HTML";

// The state of a document that has exactly the rules of `site` ('A' or 'B').
std::string stateOf(char site)
{
    std::string a = site == 'A' ? "true" : "false";
    std::string b = site == 'B' ? "true" : "false";
    std::string pair = "," + a + "," + b + "]";
    return "[[\"scriptlet\"" + pair + ",[\"hidden\"" + pair + ",[\"styled\"" + pair + "]";
}

// A document that reports its state to the top page under `name`, as soon
// as it is parsed.
std::string reportingDocument(const std::string& name)
{
    return "<!DOCTYPE html><title>" + name + "</title>" + documentBody
        + "<script>top.postMessage({ name: '" + name + "', state: velmoraState() }, '*');</script>";
}

std::string attributeEscaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
    return out;
}

std::string percentEncoded(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c))
            out += static_cast<char>(c);
        else
            out += "%" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
    }
    return out;
}

// Writes a reporting document into a frame's document by script, as ad
// scripts fill the frames they make.
std::string writeInto(const std::string& frame, const std::string& name)
{
    return "{ const target = " + frame + ".contentDocument; target.open(); target.write(" + nlohmann::json(reportingDocument(name)).dump()
        + "); target.close(); }";
}

class FramesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initDisplay());
        folder = std::filesystem::path(::testing::TempDir())
            / ("velmora-frames-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        paths.emplace(AppPaths::underFolder(folder));
        saveFilter(*paths, general, siteRules);
        writeList(*paths, "1.txt", siteRules);
        BrowserSettings(paths->browserSettings()).setEnabled(general, true);

        const std::string a = server.origin("127.0.0.1"), b = server.origin("localhost");
        auto page = [](const std::string& extra) { return "<!DOCTYPE html><title>page</title>" + documentBody + extra; };
        server.serveHtml("/page.html", page(
            "<a id=\"toA\" href=\"" + a + "/page.html\">A</a><a id=\"toB\" href=\"" + b + "/page.html\">B</a>"
            "<form id=\"postToA\" method=\"post\" action=\"" + a + "/page.html?posted\"><input name=\"q\" value=\"1\"></form>"
            "<form id=\"postToB\" method=\"post\" action=\"" + b + "/page.html?posted\"><input name=\"q\" value=\"1\"></form>"));
        server.serveRedirect("/redirect-to-a", a + "/page.html?redirected");
        server.serveRedirect("/redirect-to-b", b + "/page.html?redirected");
        server.serveHtml("/script-redirect-to-b.html", page("<script>location.replace('" + b + "/page.html?by-script');</script>"));
        server.serveHtml("/frame.html", page(
            "<script>addEventListener('load', () => parent.postMessage({ name: location.search.slice(1), state: velmoraState() }, '*'));</script>"));
        server.serveHtml("/frames.html", page(
            "<script>window.frameStates = {}; addEventListener('message', (event) => { frameStates[event.data.name] = event.data.state; });</script>"
            "<iframe src=\"" + a + "/frame.html?same-origin\"></iframe>"
            "<iframe src=\"" + b + "/frame.html?cross-origin\"></iframe>"
            "<script>setTimeout(() => { for (const [name, origin] of [['added-later', '" + b + "'], ['same-origin-added-later', '" + a + "']]) {"
            " const frame = document.createElement('iframe'); frame.src = origin + '/frame.html?' + name; document.body.append(frame); } }, 50);</script>"));

        // Frames without a web address of their own, made by site A's page
        // and by site B's frame inside it.
        const std::string collect = "<script>window.frameStates = {}; addEventListener('message', (event) => { frameStates[event.data.name] = event.data.state; });</script>";
        server.serveHtml("/made-frames.html", page(collect
            + "<iframe srcdoc=\"" + attributeEscaped(reportingDocument("srcdoc")) + "\"></iframe>"
            + "<iframe src=\"data:text/html," + percentEncoded(reportingDocument("data")) + "\"></iframe>"
            + "<iframe id=\"blank\" src=\"about:blank\"></iframe>"
            + "<iframe src=\"" + b + "/made-inside.html\"></iframe>"
            + "<script>const made = document.createElement('iframe'); document.body.append(made); " + writeInto("made", "made-by-script")
            + " addEventListener('load', () => " + writeInto("document.getElementById('blank')", "about-blank") + ");</script>"));
        server.serveHtml("/made-inside.html", page(
            "<script>const made = document.createElement('iframe'); document.body.append(made); " + writeInto("made", "made-inside-the-other-site") + "</script>"));

        view = std::make_unique<BrowserView>(*paths, BrowserView::Options {});
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(window, GTK_WIDGET(view->webView()));
        gtk_window_present(window);
        ASSERT_TRUE(waitFor([&] { return view->engineReady() && view->contentFilters().reloadCount() > 0; }));
    }

    void TearDown() override
    {
        view.reset();
        if (window)
            gtk_window_destroy(window);
    }

    std::string address(char site, const std::string& path) const
    {
        return server.origin(site == 'A' ? "127.0.0.1" : "localhost") + path;
    }

    // Runs `start` and waits until a load of `expected` has finished.
    bool navigate(const std::function<void()>& start, const std::string& expected)
    {
        struct Watch {
            std::string expected;
            bool arrived = false;
        } watch { expected };
        gulong handler = g_signal_connect(view->webView(), "load-changed", G_CALLBACK(+[](WebKitWebView* webView, WebKitLoadEvent event, gpointer data) {
            auto* watch = static_cast<Watch*>(data);
            const char* uri = webkit_web_view_get_uri(webView);
            if (event == WEBKIT_LOAD_FINISHED && uri && watch->expected == uri)
                watch->arrived = true;
        }), &watch);
        start();
        bool arrived = waitFor([&] { return watch.arrived; });
        g_signal_handler_disconnect(view->webView(), handler);
        return arrived;
    }

    void runInPage(const std::string& script)
    {
        // The navigation it starts may end the page before it answers.
        webkit_web_view_evaluate_javascript(view->webView(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    std::string pageState() { return evaluate(view->webView(), "return velmoraState();"); }

    struct FrameCase {
        const char* frame; // the name it reports its state under
        char site;         // whose rules it must show
    };
    // Loads `top` (a page of site A collecting its frames' reports in
    // window.frameStates) and checks the state each frame reported.
    void expectFrameStates(const std::string& top, const std::vector<FrameCase>& cases)
    {
        ASSERT_TRUE(navigate([&] { view->load(top); }, top));
        EXPECT_EQ(pageState(), stateOf('A'));
        const std::string reported = "return Object.keys(window.frameStates).length;";
        ASSERT_TRUE(waitFor([&] { return evaluate(view->webView(), reported) == std::to_string(cases.size()); }, 10s))
            << evaluate(view->webView(), "return window.frameStates;");
        for (const FrameCase& item : cases) {
            SCOPED_TRACE(item.frame);
            EXPECT_EQ(evaluate(view->webView(), std::string("return window.frameStates['") + item.frame + "'];"), stateOf(item.site));
        }
    }

    std::filesystem::path folder;
    std::optional<AppPaths> paths;
    LoopbackServer server;
    std::unique_ptr<BrowserView> view;
    GtkWindow* window = nullptr;
};

TEST_F(FramesTest, PageGetsItsOwnSiteRulesHoweverItWasReached)
{
    struct Case {
        const char* label;
        char from;                 // the site of the page the navigation starts on
        std::string fromPath;
        std::function<void()> act; // what the user or the page does there
        std::string to;            // the address it ends on
        char site;                 // whose rules that page must show
    };
    WebKitWebView* webView = view->webView();
    const Case cases[] = {
        { "link click", 'A', "/page.html", [&] { runInPage("document.getElementById('toB').click()"); }, address('B', "/page.html"), 'B' },
        { "link click back to the first site", 'B', "/page.html", [&] { runInPage("document.getElementById('toA').click()"); }, address('A', "/page.html"), 'A' },
        { "location.href", 'A', "/page.html", [&] { runInPage("location.href = '" + address('B', "/page.html?assigned") + "'"); },
            address('B', "/page.html?assigned"), 'B' },
        { "form post", 'A', "/page.html", [&] { runInPage("document.getElementById('postToB').submit()"); }, address('B', "/page.html?posted"), 'B' },
        { "form post to the first site", 'B', "/page.html", [&] { runInPage("document.getElementById('postToA').submit()"); },
            address('A', "/page.html?posted"), 'A' },
        { "server redirect (302)", 'A', "/page.html", [&] { runInPage("location.href = '/redirect-to-b'"); }, address('B', "/page.html?redirected"), 'B' },
        { "server redirect opened by address", 'B', "/page.html", [&] { view->load(address('B', "/redirect-to-a")); },
            address('A', "/page.html?redirected"), 'A' },
        { "JavaScript redirect", 'A', "/page.html", [&] { view->load(address('A', "/script-redirect-to-b.html")); },
            address('B', "/page.html?by-script"), 'B' },
        { "reload", 'B', "/page.html", [&] { webkit_web_view_reload(webView); }, address('B', "/page.html"), 'B' },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.label);
        std::string start = address(item.from, item.fromPath);
        ASSERT_TRUE(navigate([&] { view->load(start); }, start));
        EXPECT_EQ(pageState(), stateOf(item.from));
        ASSERT_TRUE(navigate(item.act, item.to));
        EXPECT_EQ(pageState(), stateOf(item.site));
    }
}

TEST_F(FramesTest, BackAndForwardShowEachPageWithItsOwnRules)
{
    const std::string a = address('A', "/page.html"), b = address('B', "/page.html");
    ASSERT_TRUE(navigate([&] { view->load(a); }, a));
    ASSERT_TRUE(navigate([&] { runInPage("document.getElementById('toB').click()"); }, b));
    struct Step {
        const char* label;
        void (*go)(WebKitWebView*);
        std::string to;
        char site;
    };
    const Step steps[] = {
        { "back", webkit_web_view_go_back, a, 'A' },
        { "forward", webkit_web_view_go_forward, b, 'B' },
        { "back again", webkit_web_view_go_back, a, 'A' },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        ASSERT_TRUE(navigate([&] { step.go(view->webView()); }, step.to));
        EXPECT_EQ(pageState(), stateOf(step.site));
    }
}

TEST_F(FramesTest, PageAskedForAtStartGetsItsRules)
{
    // A new view asked for a page at once, as `velmora browse URL` asks,
    // with a list changed since the engine was stored: the engine is
    // converted again, which takes longer than a page on loopback.
    std::vector<std::string> rules = siteRules;
    for (int i = 0; i < 60000; ++i)
        rules.push_back("site" + std::to_string(i) + ".example##+js(set, filler" + std::to_string(i) + ", true)");
    writeList(*paths, "1.txt", rules);
    auto fresh = std::make_unique<BrowserView>(*paths, BrowserView::Options {});
    gtk_window_set_child(window, GTK_WIDGET(fresh->webView()));
    view = std::move(fresh);
    ASSERT_FALSE(view->engineReady());
    const std::string a = address('A', "/page.html");
    ASSERT_TRUE(navigate([&] { view->load(a); }, a));
    EXPECT_EQ(pageState(), stateOf('A'));
}

TEST_F(FramesTest, EachFrameGetsItsOwnSiteRules)
{
    expectFrameStates(address('A', "/frames.html"), {
        { "same-origin", 'A' },
        { "cross-origin", 'B' },
        { "added-later", 'B' },
        { "same-origin-added-later", 'A' },
    });
}

// Frames with no web address of their own (ad scripts make them to escape
// what applies to their page) get the answer of the page that made them:
// their parent's, or the top page's for a data: frame, whose parent it may
// not read.
TEST_F(FramesTest, FramesWithoutAnAddressGetTheirCreatorsRules)
{
    expectFrameStates(address('A', "/made-frames.html"), {
        { "srcdoc", 'A' },
        { "data", 'A' },
        { "about-blank", 'A' },
        { "made-by-script", 'A' },
        { "made-inside-the-other-site", 'B' },
    });
}

} // namespace
} // namespace velmora::browser
