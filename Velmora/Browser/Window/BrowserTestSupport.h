#pragma once
// Shared pieces of the browser tests: a loopback HTTP server that records
// what it was asked for, a main-loop wait, JavaScript evaluation in a web
// view, and content filters compiled into the store the way the app does.

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "Velmora/Platform/ObjectRef.h"
#include "Velmora/Platform/AppPaths.h"
#include "Velmora/Platform/BrowserSettings.h"
#include "Velmora/Testing/TestDisplay.h"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::browser::testing {

// Opens the display once for the whole program; fails when there is none.
inline ::testing::AssertionResult initDisplay()
{
    // The result is kept in a static, so a failed attempt is not repeated and later calls report
    // the same failure.
    static const bool ready = [] {
        // Set before adw_init so that GSettings picks the in-memory backend and the tests leave
        // the user's settings alone; FALSE keeps a value the environment already has.
        g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
        if (!velmora::testing::openTestDisplay())
            return false;
        adw_init();
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        return true;
    }();
    if (!ready)
        return ::testing::AssertionFailure() << "the browser tests need a display (run them under xvfb-run)";
    return ::testing::AssertionSuccess();
}

// Iterates the main loop until `done` holds or the time is up.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the time, so one that already holds succeeds even with a
    // limit of zero.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Does not block, so the deadline is checked even when no events arrive; the short sleep
        // below keeps an idle wait from using a whole core.
        g_main_context_iteration(nullptr, FALSE);
        if (!g_main_context_pending(nullptr))
            g_usleep(1000);
    }
    return true;
}

// Keeps the main loop running for a fixed time. The limit is a second longer than that time, so
// the condition normally ends the wait: for 200 ms the limit is 1200 ms.
inline void spin(std::chrono::milliseconds time)
{
    auto until = std::chrono::steady_clock::now() + time;
    waitFor([&] { return std::chrono::steady_clock::now() >= until; }, time + std::chrono::seconds(1));
}

// A 1x1 PNG.
inline std::string pixelPng()
{
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4,
        0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
        0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
        0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
    };
    // The length is passed because the array contains zero bytes, where a plain C string would
    // end.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Serves fixed bodies on 127.0.0.1 (an ephemeral port) from the main loop.
class LoopbackServer {
public:
    LoopbackServer()
    {
        m_server.reset(soup_server_new(nullptr, nullptr));
        // A null path makes this the handler for all paths. It gets this object as a raw pointer,
        // so the server has to stay at one address.
        soup_server_add_handler(m_server.get(), nullptr, onRequest, this, nullptr);
        GError* error = nullptr;
        // Port 0 lets the system pick a free port, which is read back below from the server's URI.
        if (!soup_server_listen_local(m_server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
            ADD_FAILURE() << "cannot listen: " << error->message;
            g_error_free(error);
            return;
        }
        GSList* uris = soup_server_get_uris(m_server.get());
        m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    // Disconnecting in the body stops requests before m_bodies and m_requested, which onRequest
    // uses, are destroyed.
    ~LoopbackServer() { soup_server_disconnect(m_server.get()); }

    void serve(const std::string& path, std::string contentType, std::string body)
    {
        m_bodies[path] = { std::move(contentType), std::move(body) };
    }
    void serveHtml(const std::string& path, std::string html) { serve(path, "text/html; charset=utf-8", std::move(html)); }
    // What every path not served otherwise gets (a 404 without it): a
    // proxy for every host name, say.
    void serveOtherPaths(std::string contentType, std::string body) { m_otherPaths = { std::move(contentType), std::move(body) }; }
    // Answers `path` with 302 Found to `location`.
    void serveRedirect(const std::string& path, std::string location) { m_redirects[path] = std::move(location); }

    // "http://127.0.0.1:PORT" (or another host name for the same server).
    std::string origin(const std::string& host = "127.0.0.1") const { return "http://" + host + ":" + std::to_string(m_port); }
    // Compares the path without its query: a request for /ad.js?x=1 counts as /ad.js.
    bool wasRequested(const std::string& path) const
    {
        return std::find(m_requested.begin(), m_requested.end(), path) != m_requested.end();
    }
    const std::vector<std::string>& requested() const { return m_requested; }

private:
    static void onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
    {
        auto* self = static_cast<LoopbackServer*>(data);
        self->m_requested.push_back(path);
        if (auto redirect = self->m_redirects.find(path); redirect != self->m_redirects.end()) {
            soup_server_message_set_redirect(message, 302, redirect->second.c_str());
            return;
        }
        auto found = self->m_bodies.find(path);
        if (found == self->m_bodies.end() && !self->m_otherPaths) {
            soup_server_message_set_status(message, 404, nullptr);
            return;
        }
        const auto& [type, body] = found != self->m_bodies.end() ? found->second : *self->m_otherPaths;
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, type.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
    }

    ObjectRef<SoupServer> m_server;
    unsigned m_port = 0;
    std::map<std::string, std::pair<std::string, std::string>> m_bodies;
    std::map<std::string, std::string> m_redirects;
    std::optional<std::pair<std::string, std::string>> m_otherPaths;
    std::vector<std::string> m_requested;
};

// Loads `address` in `view` and waits until the load finished.
inline bool loadAndWait(WebKitWebView* view, const std::function<void()>& startLoad)
{
    bool finished = false;
    // Connected before startLoad so that the end of a quick load is not missed. WebKitGTK also
    // reports FINISHED after a failed load, so true means the load ended, not that it succeeded.
    gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
        if (event == WEBKIT_LOAD_FINISHED)
            *static_cast<bool*>(done) = true;
    }), &finished);
    startLoad();
    bool ok = waitFor([&] { return finished; });
    // The handler points at a local variable, so it must be gone before this function returns.
    g_signal_handler_disconnect(view, handler);
    return ok;
}

// Runs `body` as an async JavaScript function in the page and returns its
// result as JSON text ("" when it failed, with a test failure).
inline std::string evaluate(WebKitWebView* view, const std::string& body)
{
    struct Result {
        bool done = false;
        std::string json;
    } result;
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* object, GAsyncResult* async, gpointer data) {
            auto* result = static_cast<Result*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), async, &error);
            if (value) {
                char* json = jsc_value_to_json(value, 0);
                // jsc_value_to_json gives null for undefined, so a body without a return statement
                // yields "undefined". String results keep their JSON quotes.
                result->json = json ? json : "undefined";
                g_free(json);
                g_object_unref(value);
            } else {
                ADD_FAILURE() << "JavaScript failed: " << error->message;
                g_error_free(error);
            }
            result->done = true;
        }, &result);
    EXPECT_TRUE(waitFor([&] { return result.done; }));
    return result.json;
}

inline std::vector<std::string> lines(std::initializer_list<std::string> rules) { return rules; }

// Converts `rules` (wide element hiding kept, so generic hiding rules can be
// tested) and saves them into the store under `identifier`.
inline void saveFilter(const AppPaths& paths, const std::string& identifier, const std::vector<std::string>& rules)
{
    ContentBlockerConverter converter;
    ConversionResult result = converter.convertArray(rules, SafariVersion::safari16_4(), /*optimize*/ false);
    std::filesystem::create_directories(paths.filterStore());
    auto store = ObjectRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(paths.filterStore().c_str()));
    GBytes* bytes = g_bytes_new(result.converted.data(), result.converted.size());
    struct Saved {
        bool done = false;
        std::string error;
    } saved;
    webkit_user_content_filter_store_save(store.get(), identifier.c_str(), bytes, nullptr,
        +[](GObject* object, GAsyncResult* async, gpointer data) {
            auto* saved = static_cast<Saved*>(data);
            GError* error = nullptr;
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(object), async, &error);
            if (filter)
                webkit_user_content_filter_unref(filter);
            else {
                saved->error = error->message;
                g_error_free(error);
            }
            saved->done = true;
        }, &saved);
    g_bytes_unref(bytes);
    ASSERT_TRUE(waitFor([&] { return saved.done; }, std::chrono::minutes(3)));
    ASSERT_EQ(saved.error, "") << "the filter did not compile";
}

// Writes a switched-on list's text, as the app's download does.
inline void writeList(const AppPaths& paths, const std::string& name, const std::vector<std::string>& rules)
{
    std::filesystem::create_directories(paths.files());
    // Truncates, so a second call with the same name replaces the earlier text instead of adding
    // to it.
    std::ofstream file(paths.files() / name, std::ios::binary | std::ios::trunc);
    for (const std::string& rule : rules)
        file << rule << '\n';
}

} // namespace velmora::browser::testing
