#pragma once

// What the browser benchmarks share: a wait on the main loop, a loopback
// HTTP server for their pages, and the median of a run's times.
//
//   bench::PageServer server;                        // 127.0.0.1, an ephemeral port
//   server["/page.html"] = { "text/html", html };    // content type, body
//   view.load(server.origin() + "/page.html");
//   bench::runUntil([&] { return loaded; });

#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmora::bench {

// Iterates the main loop until `done` holds.
inline void runUntil(const std::function<bool()>& done)
{
    while (!done())
        g_main_context_iteration(nullptr, TRUE);
}

inline double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values.empty() ? 0 : values[values.size() / 2];
}

// Serves fixed bodies from the main loop; any other path is a 404.
class PageServer {
public:
    PageServer()
    {
        m_server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(m_server, nullptr, onRequest, this, nullptr);
        soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
        GSList* uris = soup_server_get_uris(m_server);
        m_origin = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~PageServer()
    {
        soup_server_disconnect(m_server);
        g_object_unref(m_server);
    }
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // The content type and body served at `path`.
    std::pair<std::string, std::string>& operator[](const std::string& path) { return m_bodies[path]; }
    // "http://127.0.0.1:PORT".
    const std::string& origin() const { return m_origin; }

private:
    static void onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
    {
        auto& bodies = static_cast<PageServer*>(data)->m_bodies;
        auto found = bodies.find(path);
        if (found == bodies.end()) {
            soup_server_message_set_status(message, 404, nullptr);
            return;
        }
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, found->second.first.c_str(), SOUP_MEMORY_COPY,
            found->second.second.data(), found->second.second.size());
    }

    SoupServer* m_server = nullptr;
    std::string m_origin;
    std::map<std::string, std::pair<std::string, std::string>> m_bodies;
};

} // namespace velmora::bench
