/*
 * Runs a small HTTP server on threads: one accepts connections, and each connection gets a thread
 * that reads one request, picks a response and closes. Routes, request counts and the list of open
 * sockets are shared between these threads and the test, and are guarded by m_mutex. Stopping
 * relies on m_stopping together with m_stopped, which wakes responses that are being held back,
 * and on shutting down the sockets, which wakes blocked reads.
 */
#include "Velmora/Testing/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmora::testing {
namespace {

const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// send may take only part of the data: if 4096 of 10000 bytes go out, the next call starts at
// offset 4096. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
// would end the process.
bool sendAll(int socket, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t count = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

// Reads up to the blank line that ends the headers, or until 64 KiB have arrived. Each wait lasts
// at most five seconds; a timeout, an error or a closed connection gives nullopt.
std::optional<std::string> readRequestPath(int socket)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd ready { socket, POLLIN, 0 };
        if (::poll(&ready, 1, 5000) <= 0)
            return std::nullopt;
        ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0)
            return std::nullopt;
        request.append(buffer, static_cast<std::size_t>(count));
    }
    // "GET /path HTTP/1.1"
    auto first = request.find(' ');
    // Without a first space, first + 1 wraps to 0 and this search finds nothing either, so
    // checking both afterwards is enough.
    auto second = request.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return std::nullopt;
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so this takes 2 characters from position 4:
    // "/a". A query string stays part of the path.
    return request.substr(first + 1, second - first - 1);
}

} // namespace

LoopbackServer::LoopbackServer(std::optional<std::filesystem::path> root) : m_root(std::move(root))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
    address.sin_port = 0;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 16) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, once the listener and port are set. Clients can connect as soon as the
    // constructor returns, as the listening socket queues them.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer()
{
    m_stopping = true;
    {
        // Taking the mutex after setting the flag also matters for the wake-up below: a thread
        // that saw the flag unset is already waiting by the time notify_all runs.
        std::lock_guard lock(m_mutex);
        for (int socket : m_openSockets)
            ::shutdown(socket, SHUT_RDWR);
    }
    m_stopped.notify_all();
    ::shutdown(m_listener, SHUT_RDWR);
    // Only the accept thread adds to m_connections, so it must have ended before the vector is
    // walked without the lock.
    m_acceptor.join();
    ::close(m_listener);
    for (std::thread& connection : m_connections)
        connection.join();
}

// Replaces an earlier response for the same path; a request already being answered keeps its own
// copy.
void LoopbackServer::route(const std::string& path, Response response)
{
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(response);
}

std::string LoopbackServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

int LoopbackServer::requests(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    // find, unlike operator[], adds no entry, so asking about a path does not make it appear in
    // requestedPaths.
    auto found = m_requests.find(path);
    return found == m_requests.end() ? 0 : found->second;
}

int LoopbackServer::totalRequests() const
{
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (const auto& [path, count] : m_requests)
        total += count;
    return total;
}

std::vector<std::string> LoopbackServer::requestedPaths() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> paths;
    for (const auto& [path, count] : m_requests)
        paths.push_back(path);
    return paths;
}

void LoopbackServer::acceptLoop()
{
    while (!m_stopping) {
        pollfd ready { m_listener, POLLIN, 0 };
        // The 100 ms limit makes the loop look at m_stopping again even when nobody connects.
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        std::lock_guard lock(m_mutex);
        m_openSockets.push_back(connection);
        m_connections.emplace_back([this, connection] { serve(connection); });
    }
}

void LoopbackServer::serve(int connection)
{
    std::optional<std::string> path = readRequestPath(connection);
    Response response { 404, "<html><body><h1>Not Found</h1></body></html>", { { "Content-Type", "text/html" } }, std::nullopt };
    if (path) {
        std::lock_guard lock(m_mutex);
        // Counted before anything is sent, so a client that has its answer will find the request
        // in the count. Paths answered with 404 count too.
        ++m_requests[*path];
        if (auto found = m_routes.find(*path); found != m_routes.end()) {
            // Copied so that it can be sent after the lock is released.
            response = found->second;
        } else if (m_root && path->find("..") == std::string::npos) {
            // The leading "/" is removed because joining an absolute path would discard the root:
            // "/a.txt" becomes "a.txt" beneath it.
            std::ifstream file(*m_root / path->substr(1), std::ios::binary);
            if (file) {
                std::ostringstream bytes;
                bytes << file.rdbuf();
                response = { 200, std::move(bytes).str(), { { "Content-Type", "text/plain; charset=utf-8" } }, std::nullopt };
            }
        }
    }
    if (path) {
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
        // The length is that of the full body even when it will stall: with 10 bytes and
        // stallAfter 4, the client is told 10, gets 4 and keeps waiting.
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
        if (response.trickleInterval) {
            sendAll(connection, head);
            for (char byte : response.body) {
                std::unique_lock lock(m_mutex);
                // The interval passes before each byte, the first included, so 3 bytes at 100 ms
                // take about 300 ms. A stop ends the wait at once.
                if (m_stopped.wait_for(lock, *response.trickleInterval, [this] { return m_stopping.load(); }))
                    break;
                // Unlocked while sending so that a slow client does not hold up the other
                // connections.
                lock.unlock();
                if (::send(connection, &byte, 1, MSG_NOSIGNAL) != 1)
                    break;
            }
        } else if (response.stallAfter) {
            sendAll(connection, head + response.body.substr(0, *response.stallAfter));
            std::unique_lock lock(m_mutex);
            m_stopped.wait(lock, [this] { return m_stopping.load(); });
        } else {
            sendAll(connection, head + response.body);
        }
    }
    // Removing the entry and closing the socket under one lock keeps the destructor from shutting
    // down a descriptor number that has since been reused.
    std::lock_guard lock(m_mutex);
    m_openSockets.erase(std::remove(m_openSockets.begin(), m_openSockets.end(), connection), m_openSockets.end());
    ::close(connection);
}

} // namespace velmora::testing
