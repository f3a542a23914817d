// The cheaper form the content blockers are compiled in, checked with WebKit
// itself: a page loads one image from each address of a generated table,
// once with the converter's entries as its content filter and once with
// their cheaper form, and the same images are blocked; a page and the
// cross-site frame in it hide the same elements on every site; and WebKit
// parses every construct of the plain selector subset the merged hiding
// entries are joined from.
//
// Every host name reaches the loopback server: the web view's network
// session uses it as its HTTP proxy, and it answers every path with an image.

#include "Velmora/Browser/Window/BrowserTestSupport.h"
#include "Velmora/Platform/CompiledForm.h"

#include <nlohmann/json.hpp>

namespace velmora::browser {
namespace {

using namespace velmora::browser::testing;

// A page and the cross-site frame in it, each with one element per hiding
// rule of the test below and subresources from its own and other hosts; the
// frame posts which of its elements are hidden to the page.
const std::vector<std::string> hidingClasses = { "ad-local", "ad-elsewhere", "ad-generic", "ad-frame", "ad-shared", "ad-pair", "ad-odd", "ad-late" };
const std::string hidingElements = [] {
    std::string html;
    for (const std::string& name : hidingClasses)
        html += "<div class=\"" + name + "\">" + name + "</div>";
    return html + "<img src=\"/one.png\"><img src=\"http://cdn.example/two.png\">"
        "<script>function hidden() { return " + nlohmann::json(hidingClasses).dump() + ".map("
        "(name) => getComputedStyle(document.querySelector('.' + name)).display === 'none'); }</script>";
}();
const std::string hidingPage = "<!DOCTYPE html><title>page</title>" + hidingElements
    + "<script>window.frameHidden = new Promise((done) => addEventListener('message', (event) => done(event.data)));</script>"
      "<iframe src=\"http://other.example/frame.html\"></iframe>";
const std::string hidingFrame = "<!DOCTYPE html><title>frame</title>" + hidingElements
    + "<script>addEventListener('load', () => setTimeout(() => parent.postMessage(hidden(), '*'), 100));</script>";

WebKitUserContentFilter* compile(const std::filesystem::path& storePath, const std::string& identifier, const std::string& json)
{
    auto store = ObjectRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(storePath.c_str()));
    GBytes* bytes = g_bytes_new(json.data(), json.size());
    struct Saved {
        bool done = false;
        WebKitUserContentFilter* filter = nullptr;
        std::string error;
    } saved;
    webkit_user_content_filter_store_save(store.get(), identifier.c_str(), bytes, nullptr,
        +[](GObject* object, GAsyncResult* async, gpointer data) {
            auto* saved = static_cast<Saved*>(data);
            GError* error = nullptr;
            saved->filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(object), async, &error);
            if (!saved->filter) {
                saved->error = error->message;
                g_error_free(error);
            }
            saved->done = true;
        }, &saved);
    g_bytes_unref(bytes);
    EXPECT_TRUE(waitFor([&] { return saved.done; }, std::chrono::minutes(2)));
    EXPECT_EQ(saved.error, "") << identifier << " did not compile";
    return saved.filter;
}

// A web view whose every load goes through `proxy`.
struct ProxiedView {
    // Every host name's requests reach it: the pages above by their paths,
    // a 1x1 image on every other path.
    LoopbackServer proxy;
    ObjectRef<WebKitNetworkSession> session = ObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    ObjectRef<WebKitUserContentManager> manager = ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    ObjectRef<WebKitWebView> view;
    std::filesystem::path store = std::filesystem::path(::testing::TempDir()) / ("compiled-form-" + std::to_string(getpid()));

    ProxiedView()
    {
        proxy.serveHtml("/page.html", hidingPage);
        proxy.serveHtml("/frame.html", hidingFrame);
        proxy.serveOtherPaths("image/png", pixelPng());
        WebKitNetworkProxySettings* proxySettings = webkit_network_proxy_settings_new(proxy.origin().c_str(), nullptr);
        webkit_network_session_set_proxy_settings(session.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxySettings);
        webkit_network_proxy_settings_free(proxySettings);
        view = ObjectRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
            "network-session", session.get(), "user-content-manager", manager.get(), nullptr)));
        std::filesystem::remove_all(store);
    }
    ~ProxiedView() { std::filesystem::remove_all(store); }

    // Compiles `entries` and makes them the view's only content filter.
    ::testing::AssertionResult use(const std::string& identifier, const nlohmann::json& entries)
    {
        WebKitUserContentFilter* filter = compile(store, identifier, entries.dump());
        if (!filter)
            return ::testing::AssertionFailure() << identifier << " did not compile";
        webkit_user_content_manager_remove_all_filters(manager.get());
        webkit_user_content_manager_add_filter(manager.get(), filter);
        webkit_user_content_filter_unref(filter);
        return ::testing::AssertionSuccess();
    }
};

// The converter's entries for `rules`, and their cheaper form.
std::pair<nlohmann::json, nlohmann::json> bothForms(const std::vector<std::string>& rules)
{
    ContentBlockerConverter converter;
    ConversionResult result = converter.convertArray(rules, SafariVersion::safari16_4(), /*optimize*/ false);
    nlohmann::json original = nlohmann::json::parse(result.converted);
    nlohmann::json cheaper = original;
    rewriteForCompiling(cheaper);
    return { original, cheaper };
}

TEST(CompiledFormWebKit, CheaperFormBlocksTheSameAddresses)
{
    ASSERT_TRUE(initDisplay());
    // One rule of each shape the cheaper form rewrites, and one it keeps.
    auto [original, cheaper] = bothForms({
        "||ads.example^",
        "||news.example/banner^",
        "/promo^",
        "|http://track.example^",
        "||cdn*.example/pixel^",
        "/keep/ad.png",
    });
    ASSERT_NE(cheaper, original) << "nothing was rewritten";

    std::vector<std::string> addresses;
    for (const char* host : { "ads.example", "x.ads.example", "a.b.ads.example", "ads.example.evil", "xads.example", "ads.examples",
             "news.example", "track.example", "w.track.example", "cdn1.example", "cdn.example", "other.example" })
        for (const char* port : { "", ":8080" })
            for (const char* path : { "/", "/banner", "/banner/x", "/banner?x=1", "/bannerx", "/banner.png", "/promo", "/promo:1", "/promo&a",
                     "/promos", "/x/promo", "/pixel", "/pixel/", "/keep/ad.png", "/a?u=/promo" })
                addresses.push_back(std::string("http://") + host + port + path);

    ProxiedView proxied;
    nlohmann::json list = addresses;
    const std::string check = "const addresses = " + list.dump() + ";"
        "return await Promise.all(addresses.map((address) => new Promise((done) => {"
        "  const image = new Image(); image.onload = () => done(true); image.onerror = () => done(false); image.src = address; })));";
    std::map<std::string, nlohmann::json> loaded;
    for (const auto& [identifier, entries] : { std::pair { "original", &original }, std::pair { "cheaper", &cheaper } }) {
        SCOPED_TRACE(identifier);
        ASSERT_TRUE(proxied.use(identifier, *entries));
        WebKitWebView* view = proxied.view.get();
        ASSERT_TRUE(loadAndWait(view, [&] { webkit_web_view_load_uri(view, "http://127.0.0.1/page.html"); }));
        loaded[identifier] = nlohmann::json::parse(evaluate(view, check));
        ASSERT_EQ(loaded[identifier].size(), addresses.size());
    }
    std::size_t blocked = 0;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        EXPECT_EQ(loaded["cheaper"][i], loaded["original"][i]) << addresses[i] << (loaded["original"][i] ? " loads" : " is blocked") << " with the converter's entries";
        blocked += !loaded["original"][i].get<bool>();
    }
    // Both sides of every rule are in the table.
    EXPECT_GT(blocked, addresses.size() / 10);
    EXPECT_LT(blocked, addresses.size() - addresses.size() / 10);
}

// Block entries and exceptions merged block the same loads on every site:
// block entries of more sites in one, exceptions of one run in one, and a
// block entry after the run kept apart from the one before it.
TEST(CompiledFormWebKit, MergedEntriesBlockTheSameLoads)
{
    ASSERT_TRUE(initDisplay());
    nlohmann::json original = nlohmann::json::parse(R"([
        {"trigger":{"url-filter":".*","if-domain":["*a.example"],"resource-type":["image"]},"action":{"type":"block"}},
        {"trigger":{"url-filter":"\\/pixel"},"action":{"type":"block"}},
        {"trigger":{"url-filter":".*","if-domain":["*b.example"],"resource-type":["image"]},"action":{"type":"block"}},
        {"trigger":{"url-filter":".*","if-domain":["*c.example"]},"action":{"type":"ignore-previous-rules"}},
        {"trigger":{"url-filter":"\\/keep\\/"},"action":{"type":"ignore-previous-rules"}},
        {"trigger":{"url-filter":".*","if-domain":["*d.example"]},"action":{"type":"ignore-previous-rules"}},
        {"trigger":{"url-filter":".*","if-domain":["*c.example"],"resource-type":["image"]},"action":{"type":"block"}}
    ])");
    nlohmann::json cheaper = original;
    rewriteForCompiling(cheaper);
    ASSERT_EQ(cheaper.size(), original.size() - 2) << cheaper.dump();

    const std::vector<std::string> addresses = { "http://cdn.example/img.png", "http://cdn.example/pixel.png", "http://cdn.example/keep/pixel.png" };
    const std::string check = "const addresses = " + nlohmann::json(addresses).dump() + ";"
        "return await Promise.all(addresses.map((address) => new Promise((done) => {"
        "  const image = new Image(); image.onload = () => done(true); image.onerror = () => done(false); image.src = address; })));";
    ProxiedView proxied;
    WebKitWebView* view = proxied.view.get();
    std::map<std::string, nlohmann::json> loaded;
    for (const auto& [identifier, entries] : { std::pair { "original", &original }, std::pair { "cheaper", &cheaper } }) {
        ASSERT_TRUE(proxied.use(identifier, *entries));
        for (const char* site : { "a.example", "b.example", "c.example", "d.example", "e.example" }) {
            SCOPED_TRACE(std::string(identifier) + " on " + site);
            ASSERT_TRUE(loadAndWait(view, [&] { webkit_web_view_load_uri(view, (std::string("http://") + site + "/page.html").c_str()); }));
            loaded[identifier].push_back(nlohmann::json::parse(evaluate(view, check)));
        }
    }
    EXPECT_EQ(loaded["cheaper"], loaded["original"]);
    // Which images load: img.png, pixel.png, keep/pixel.png.
    EXPECT_EQ(loaded["original"], nlohmann::json::parse("["
        "[false,false,true],"  // a.example: its block entry, /pixel, the /keep/ exception
        "[false,false,true],"  // b.example
        "[false,false,false]," // c.example: the block entry after its exception
        "[true,true,true],"    // d.example: its exception cancels every block
        "[true,false,true]]")); // e.example: /pixel only
}

// Hiding limited to documents, and hiding entries merged, hide the same
// elements, in a page and in the cross-site frame in it, with the exceptions
// that lift them.
TEST(CompiledFormWebKit, CheaperFormHidesTheSameElements)
{
    ASSERT_TRUE(initDisplay());
    auto [original, cheaper] = bothForms({
        "news.example,quiet.example,free.example##.ad-local",
        "~news.example##.ad-elsewhere",
        "##.ad-generic",
        "other.example##.ad-frame",
        // The same selector on more sites; more selectors on the same sites,
        // one of them a selector WebKit refuses (its entry hides nothing).
        "plain.example##.ad-frame",
        "news.example,plain.example##.ad-shared",
        "plain.example,news.example##.ad-pair",
        "news.example,plain.example##.ad-odd:bogus-state",
        "@@||quiet.example^$elemhide",
        "@@||free.example^$document",
    });
    // After an entry that cancels what comes before it on late.example: the
    // hiding before it and after it stay apart.
    for (const char* entry : {
             R"({"trigger":{"url-filter":".*","if-domain":["*news.example"]},"action":{"type":"css-display-none","selector":".ad-late"}})",
             R"({"trigger":{"url-filter":".*","if-domain":["*late.example"]},"action":{"type":"ignore-previous-rules"}})",
             R"({"trigger":{"url-filter":".*","if-domain":["*late.example"]},"action":{"type":"css-display-none","selector":".ad-late"}})",
         }) {
        original.push_back(nlohmann::json::parse(entry));
    }
    cheaper = original;
    rewriteForCompiling(cheaper);
    ASSERT_LT(cheaper.size(), original.size()) << "nothing was merged";
    ProxiedView proxied;
    WebKitWebView* view = proxied.view.get();
    const std::string check = "await new Promise((done) => setTimeout(done, 150)); return [hidden(), await window.frameHidden];";
    std::map<std::string, std::vector<nlohmann::json>> seen;
    for (const auto& [identifier, entries] : { std::pair { "original", &original }, std::pair { "cheaper", &cheaper } }) {
        ASSERT_TRUE(proxied.use(identifier, *entries));
        for (const char* site : { "news.example", "quiet.example", "free.example", "plain.example", "late.example" }) {
            SCOPED_TRACE(std::string(identifier) + " on " + site);
            ASSERT_TRUE(loadAndWait(view, [&] { webkit_web_view_load_uri(view, (std::string("http://") + site + "/page.html").c_str()); }));
            seen[identifier].push_back(nlohmann::json::parse(evaluate(view, check)));
        }
    }
    EXPECT_EQ(seen["cheaper"], seen["original"]);
    // The rules do act, and the exceptions lift them. WebKit weighs a
    // domain condition against the top document's site, in its frames too.
    // Columns: ad-local, ad-elsewhere, ad-generic, ad-frame, ad-shared,
    // ad-pair, ad-odd, ad-late.
    EXPECT_EQ(nlohmann::json(seen["original"]), nlohmann::json::parse("["
        "[[true,false,true,false,true,true,false,true],[true,false,true,false,true,true,false,true]],"           // news.example
        "[[false,false,false,false,false,false,false,false],[false,false,false,false,false,false,false,false]]," // quiet.example ($elemhide)
        "[[false,false,false,false,false,false,false,false],[false,false,false,false,false,false,false,false]]," // free.example ($document)
        "[[false,true,true,true,true,true,false,false],[false,true,true,true,true,true,false,false]],"          // plain.example
        "[[false,false,false,false,false,false,false,true],[false,false,false,false,false,false,false,true]]]")); // late.example (exception, then .ad-late)
}

// Every construct of the plain selector subset parses in WebKit: each entry
// (in the shape of a merged one: a site, documents only) joins one of them
// with a probe class, and WebKit drops a whole entry for a selector it
// cannot parse, so the probe's element stays visible then.
TEST(CompiledFormWebKit, PlainSelectorsParseInWebKit)
{
    ASSERT_TRUE(initDisplay());
    // None of them matches the probes (<b> elements with a class).
    const std::vector<std::string> plain = { "div", "*.none", "#top", ".ad", "a.b.c#d", "-x", "_x", ".h-\\[100px\\]", ".lg\\:flex",
        "div > .a + p ~ span", "div .a, #b , .c", "[id]", "[id=top]", "[href^=\"http://x\"]", "[title*='a b']", "[a~=b]", "[a|=en]",
        "[a$=\".png\" i]", "[ a = b i ]", "li:first-child", "li:last-child", "li:only-child", "li:first-of-type", "li:last-of-type",
        "li:only-of-type", "p:NTH-CHILD(2n+1)", "p:nth-child(odd)", "p:nth-child(even)", "p:nth-last-child(-2n-1)",
        "p:nth-last-of-type( -n + 3 )", "p:nth-of-type(4)", "p:nth-of-type(+5)", "p:nth-child(n)", "p:empty:root", "p:not(.a, div > p)",
        "div:is(.a):where(#b)", "div:has(> a.ad, + p)", "div:has(~ p)", "div:not(:has(.x))" };
    // The controls: selectors WebKit refuses, outside the subset.
    const std::vector<std::string> refused = { ".x:bogus-state", "div:has(p:has(.x))", "div:has(:not(:has(.x)))" };
    nlohmann::json entries = nlohmann::json::array();
    std::string html = "<!DOCTYPE html><title>probes</title>";
    for (std::size_t i = 0; i < plain.size() + refused.size(); ++i) {
        std::string selector = i < plain.size() ? plain[i] : refused[i - plain.size()];
        EXPECT_EQ(isPlainSelectorList(selector), i < plain.size()) << selector;
        std::string probe = "probe-" + std::to_string(i);
        entries.push_back({ { "trigger", { { "url-filter", ".*" }, { "if-domain", { "*probes.example" } }, { "resource-type", { "document" } } } },
            { "action", { { "type", "css-display-none" }, { "selector", selector + ", ." + probe } } } });
        html += "<b class=\"" + probe + "\">" + probe + "</b>";
    }
    ProxiedView proxied;
    proxied.proxy.serveHtml("/probes.html", html);
    ASSERT_TRUE(proxied.use("probes", entries));
    WebKitWebView* view = proxied.view.get();
    ASSERT_TRUE(loadAndWait(view, [&] { webkit_web_view_load_uri(view, "http://probes.example/probes.html"); }));
    nlohmann::json hidden = nlohmann::json::parse(evaluate(view, "await new Promise((done) => setTimeout(done, 100));"
        "return [...document.querySelectorAll('b')].map((probe) => getComputedStyle(probe).display === 'none');"));
    ASSERT_EQ(hidden.size(), plain.size() + refused.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        EXPECT_TRUE(hidden[i].get<bool>()) << plain[i] << " does not parse in WebKit";
    for (std::size_t i = 0; i < refused.size(); ++i)
        EXPECT_FALSE(hidden[plain.size() + i].get<bool>()) << "WebKit took " << refused[i];
}

} // namespace
} // namespace velmora::browser
