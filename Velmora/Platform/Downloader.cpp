/*
 * Runs one blocking libcurl transfer per call and turns its end into either the body or a typed
 * error. fetch() checks the address, sets up a fresh handle and performs the transfer, while
 * appendBody() collects the bytes and abortWhenCancelled() polls the cancellable. The result is
 * then sorted in a fixed order: cancellation, size, time limits, other curl errors, HTTP status.
 * Calls share only the one-time curl set-up and the options, which they just read.
 */
#include "Velmora/Platform/Downloader.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>
#include <mutex>

namespace velmora {
namespace {

// libcurl's global set-up must come before its other calls, and call_once makes threads that
// arrive together wait for it. The static isValidAddress() calls it too, as it can run before a
// Downloader exists.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Filled by appendBody() during the transfer. `tooLarge` records that the limit caused the abort,
// which curl itself reports as a plain write error.
struct Body {
    std::string bytes;
    std::size_t limit;
    bool tooLarge = false;
};

// libcurl asks this often while data flows and about once a second while
// none does; a non-zero answer aborts the transfer.
int abortWhenCancelled(void* cancellable, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return g_cancellable_is_cancelled(static_cast<GCancellable*>(cancellable)) ? 1 : 0;
}

DownloadError cancelledError()
{
    return { DownloadError::Kind::cancelled, "the download was cancelled" };
}

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* body = static_cast<Body*>(user);
    std::size_t length = size * count;
    // Checked before appending, so `bytes` never grows past the limit. With a limit of 1024 and
    // 1000 bytes held, 24 more fit and 25 abort.
    if (body->bytes.size() + length > body->limit) {
        body->tooLarge = true;
        return 0; // aborts the transfer
    }
    body->bytes.append(data, length);
    return length;
}

std::string describeSeconds(long long seconds)
{
    // Whole minutes are given as minutes: 60 is "1 minute", 120 is "2 minutes", but 90 stays "90
    // seconds".
    if (seconds >= 60 && seconds % 60 == 0)
        return std::to_string(seconds / 60) + (seconds == 60 ? " minute" : " minutes");
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

bool isFileAddress(const std::string& address)
{
    return address.size() >= 5 && (address.compare(0, 5, "file:") == 0 || address.compare(0, 5, "FILE:") == 0);
}

} // namespace

Downloader::Downloader() : Downloader(Options {}) { }

Downloader::Downloader(Options options) : m_options(options)
{
    initialiseCurl();
}

bool Downloader::isValidAddress(const std::string& address)
{
    initialiseCurl();
    if (address.empty())
        return false;
    std::unique_ptr<CURLU, CurlDeleter> url(curl_url());
    // No scheme guessing: "example.com/list.txt" is not an address.
    if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
        return false;
    char* scheme = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return false;
    // Copied because the text belongs to libcurl and is released on the next line.
    std::string name(scheme);
    curl_free(scheme);
    // Another scheme libcurl knows, such as ftp, can parse well and is refused only here.
    return name == "http" || name == "https" || name == "file";
}

DownloadResult Downloader::fetch(const std::string& address, GCancellable* cancellable) const
{
    if (!isValidAddress(address))
        return std::unexpected(DownloadError { DownloadError::Kind::invalidAddress, "not a valid address: " + address });
    // Answers a cancel that came before the start without sending a request. A null cancellable
    // counts as not cancelled.
    if (g_cancellable_is_cancelled(cancellable))
        return std::unexpected(cancelledError());

    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle)
        return std::unexpected(DownloadError { DownloadError::Kind::transfer, "cannot start a transfer" });
    CURL* curl = handle.get();
    Body body { {}, m_options.maxBytes };
    char errorText[CURL_ERROR_SIZE] = {};
    // curl_easy_setopt() is variadic and reads these options as long, hence the casts here and the
    // L suffixes below.
    long stallSeconds = static_cast<long>(m_options.stallTimeout.count());

    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A server may redirect to another web address, never to a local file.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its time-outs, which does not suit a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, stallSeconds);
    // Less than one byte a second for the whole time-out counts as a stall.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(m_options.totalTimeout.count()));
    // Refuses early when the size is known in advance; appendBody() holds the same limit for a
    // reply that announces none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_options.maxBytes));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Velmora/1.0");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    if (cancellable) {
        // Progress calls are off by default, so without this the cancel callback would never run.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenCancelled);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancellable);
    }

    CURLcode code = curl_easy_perform(curl);
    // The second test lets a cancel win even when the transfer ended for another reason, or
    // succeeded, just before curl noticed it.
    if (code == CURLE_ABORTED_BY_CALLBACK || g_cancellable_is_cancelled(cancellable))
        return std::unexpected(cancelledError());
    // Must come before the general error test below, which would report the abort from
    // appendBody() as a transfer error. The shift turns bytes into MiB: 64 << 20 reads as 64.
    if (body.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected(DownloadError { DownloadError::Kind::tooLarge, "the list is larger than " + std::to_string(m_options.maxBytes >> 20) + " MiB" });
    // Both time limits end with this one code, so only curl's text tells a stall from the total
    // limit.
    if (code == CURLE_OPERATION_TIMEDOUT) {
        // The stall limit's text is curl's "Operation too slow. ...".
        if (!std::string_view(errorText).starts_with("Operation too slow"))
            return std::unexpected(DownloadError { DownloadError::Kind::timedOut,
                "the download took longer than " + describeSeconds(m_options.totalTimeout.count()) });
        return std::unexpected(DownloadError { DownloadError::Kind::stalled,
            "the server sent nothing for " + describeSeconds(m_options.stallTimeout.count()) });
    }
    if (code != CURLE_OK) {
        // curl may leave the buffer empty; the general text for the code then stands in.
        std::string message = errorText[0] ? errorText : curl_easy_strerror(code);
        return std::unexpected(DownloadError { DownloadError::Kind::transfer, message });
    }
    // A file transfer has no HTTP status: the code stays 0 and would fail the range test.
    if (!isFileAddress(address)) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // After redirects this is the status of the last reply, so a followed 302 does not count
        // as a failure.
        if (status < 200 || status > 299)
            return std::unexpected(DownloadError { DownloadError::Kind::httpStatus, "HTTP " + std::to_string(status), status });
    }
    // Moves the body into the result; without std::move the whole download would be copied.
    return std::move(body.bytes);
}

} // namespace velmora
