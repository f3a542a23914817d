#pragma once
// Fetches the body behind an address (http, https or file) with libcurl.
//
// fetch() blocks: call it on the global queue. Redirects are followed (to
// http and https only), TLS certificates are verified, a transfer that makes
// no progress for `stallTimeout` is abandoned, so is one still running after
// `totalTimeout` (a body that trickles in a byte at a time), and a body
// larger than `maxBytes` is refused. A reply whose HTTP status is not 2xx is a failure,
// so an error page never stands in for a list. A transfer whose cancellable
// is cancelled (from any thread) ends within about a second, a stalled one
// too, and fails as `cancelled`.

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

#include <gio/gio.h>

namespace velmora {

struct DownloadError {
    enum class Kind {
        invalidAddress, // not an http, https or file address
        transfer,       // network or file error
        stalled,        // no data for stallTimeout
        timedOut,       // still running after totalTimeout
        httpStatus,     // the server answered with a status outside 2xx
        tooLarge,       // the body exceeds maxBytes
        cancelled,      // the caller's cancellable was cancelled
    };
    Kind kind;
    std::string message;
    long httpStatus = 0;
};

using DownloadResult = std::expected<std::string, DownloadError>;

class Downloader {
public:
    struct Options {
        std::chrono::seconds stallTimeout { 60 };
        std::size_t maxBytes = 64u << 20;
        std::chrono::seconds totalTimeout { 600 };
    };

    Downloader();
    explicit Downloader(Options options);
    virtual ~Downloader() = default;

    virtual DownloadResult fetch(const std::string& address, GCancellable* cancellable = nullptr) const;
    const Options& options() const { return m_options; }

    // Whether the text is an address fetch() accepts (absolute, with an http,
    // https or file scheme).
    static bool isValidAddress(const std::string& address);

private:
    Options m_options;
};

} // namespace velmora
