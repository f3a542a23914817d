#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) for tests: each
// path answers with a fixed status, headers and body, or stalls after the
// headers until the server stops, or trickles its body a byte at a time. Unknown paths are served from `root`
// when one is given, else answered with 404. Every connection runs on its
// own thread; the destructor stops and joins them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {

struct Response {
    Response(int status = 200, std::string body = {}, std::vector<std::pair<std::string, std::string>> headers = {},
        std::optional<std::size_t> stallAfter = std::nullopt)
        : status(status), body(std::move(body)), headers(std::move(headers)), stallAfter(stallAfter) { }
    // Sends the body one byte every `interval`, until it is sent or the
    // server stops.
    static Response trickling(std::string body, std::chrono::milliseconds interval)
    {
        Response response(200, std::move(body));
        response.trickleInterval = interval;
        return response;
    }
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Sends the headers and the first `stallAfter` bytes of the body, then
    // nothing more until the server stops.
    std::optional<std::size_t> stallAfter;
    std::optional<std::chrono::milliseconds> trickleInterval;
};

class LoopbackServer {
public:
    explicit LoopbackServer(std::optional<std::filesystem::path> root = std::nullopt);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void route(const std::string& path, Response response);
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path
    std::string url(const std::string& path) const;
    // How many requests asked for `path` so far.
    int requests(const std::string& path) const;
    int totalRequests() const;
    // Every path asked for so far, sorted.
    std::vector<std::string> requestedPaths() const;

private:
    void acceptLoop();
    void serve(int connection);

    int m_listener = -1;
    int m_port = 0;
    std::optional<std::filesystem::path> m_root;
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    std::map<std::string, Response> m_routes;
    std::map<std::string, int> m_requests;
    std::vector<std::thread> m_connections;
    std::vector<int> m_openSockets;
    std::thread m_acceptor;
};

} // namespace velmora::testing
