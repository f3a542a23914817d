#include "ContentBlockerEngine/Url.h"

#include "Text/Text.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <memory>

namespace velmora {
namespace {

// libcurl's URL functions, loaded when the first address is parsed: libcurl
// and the libraries it brings (TLS, Kerberos, LDAP, ...) take longer to load
// than a whole conversion of a small list takes, and programs that link the
// engine for other work (velmora convert) never parse an address.
struct CurlUrlApi {
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_set) set = nullptr;
    decltype(&::curl_url_get) get = nullptr;
    decltype(&::curl_url_cleanup) cleanup = nullptr;
    decltype(&::curl_url_strerror) strerror = nullptr;
    decltype(&::curl_free) free = nullptr;

    // Null when libcurl cannot be loaded.
    static const CurlUrlApi* shared()
    {
        static const CurlUrlApi* api = load();
        return api;
    }

private:
    static const CurlUrlApi* load()
    {
        // Never closed: the functions stay in use until the process ends.
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static CurlUrlApi api;
        bool complete = true;
        auto bind = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            complete = complete && function;
        };
        bind(api.url, "curl_url");
        bind(api.set, "curl_url_set");
        bind(api.get, "curl_url_get");
        bind(api.cleanup, "curl_url_cleanup");
        bind(api.strerror, "curl_url_strerror");
        bind(api.free, "curl_free");
        return complete ? &api : nullptr;
    }
};

struct CurlUrlDeleter {
    void operator()(CURLU* handle) const { CurlUrlApi::shared()->cleanup(handle); }
};

struct CurlTextDeleter {
    void operator()(char* text) const { CurlUrlApi::shared()->free(text); }
};

using CurlText = std::unique_ptr<char, CurlTextDeleter>;

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of a leading scheme ("about" in "about:blank"), 0 when there is none.
std::size_t schemeLength(std::string_view text)
{
    if (text.empty() || !isAsciiLetter(text[0]))
        return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':')
            return i;
        if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

// "about:blank", "data:...", "javascript:...": a scheme and an opaque rest,
// which curl does not take. Such an address has no host.
bool isOpaqueAddress(std::string_view text)
{
    std::size_t scheme = schemeLength(text);
    if (scheme == 0 || text.substr(scheme + 1).starts_with("//"))
        return false;
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

struct Parsed {
    std::optional<Url> url;
    std::string error;
};

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number of at most `maxDigits` digits without a leading zero,
// at most `max`; 0 is allowed only when `zeroAllowed`.
bool isPlainNumber(std::string_view digits, std::size_t maxDigits, unsigned max, bool zeroAllowed)
{
    if (digits.empty() || digits.size() > maxDigits || (digits.size() > 1 && digits[0] == '0'))
        return false;
    unsigned value = 0;
    for (char c : digits) {
        if (!isAsciiDigit(c))
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= max && (zeroAllowed || value > 0);
}

// Labels of letters, digits and hyphens between single dots; a host whose
// last label starts with a digit only as a dotted quad (libcurl rewrites
// the other spellings of an IPv4 address).
bool isPlainHost(std::string_view host)
{
    if (host.empty() || host.size() > 253)
        return false;
    std::size_t labels = 0;
    bool numeric = true;
    std::string_view last;
    for (std::size_t start = 0; start <= host.size();) {
        std::size_t dot = host.find('.', start);
        std::string_view label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty())
            return false;
        for (char c : label)
            if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '-')
                return false;
        numeric = numeric && isPlainNumber(label, 3, 255, true);
        last = label;
        ++labels;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return !isAsciiDigit(last[0]) || (numeric && labels == 4);
}

// An http(s) address in the form libcurl would give back unchanged: the
// scheme in lower case, a plain host (no credentials, no IPv6 literal), a
// port that is not the scheme's own, a path, and printable ASCII only.
std::optional<Url> parseCanonicalWebAddress(std::string_view text)
{
    std::size_t authority = 0;
    std::string_view defaultPort;
    if (text.starts_with("https://")) {
        authority = 8;
        defaultPort = "443";
    } else if (text.starts_with("http://")) {
        authority = 7;
        defaultPort = "80";
    } else {
        return std::nullopt;
    }
    if (text.size() > 65536)
        return std::nullopt;
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7F)
            return std::nullopt;
    const std::size_t path = text.find_first_of("/?#", authority);
    if (path == std::string_view::npos || text[path] != '/')
        return std::nullopt;
    std::string_view hostAndPort = text.substr(authority, path - authority);
    std::string_view host = hostAndPort;
    if (std::size_t colon = hostAndPort.find(':'); colon != std::string_view::npos) {
        std::string_view port = hostAndPort.substr(colon + 1);
        if (!isPlainNumber(port, 5, 65535, false) || port == defaultPort)
            return std::nullopt;
        host = hostAndPort.substr(0, colon);
    }
    if (!isPlainHost(host))
        return std::nullopt;
    // libcurl drops an empty query and an empty fragment.
    const std::size_t fragment = text.find('#', path);
    const std::size_t query = text.substr(0, fragment).find('?', path);
    if ((query != std::string_view::npos && query + 1 == std::min(fragment, text.size())) || (fragment != std::string_view::npos && fragment + 1 == text.size()))
        return std::nullopt;
    return Url(std::string(text), std::string(host));
}

Parsed parseAddress(std::string_view raw)
{
    std::string text = text::sanitizeUtf8(raw);
    if (text.find('\0') != std::string::npos)
        return { std::nullopt, "not an address: it holds a NUL byte" };
    const CurlUrlApi* curl = CurlUrlApi::shared();
    if (!curl)
        return { std::nullopt, "cannot parse addresses: libcurl.so.4 cannot be loaded" };
    std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl->url());
    if (!handle)
        return { std::nullopt, "out of memory" };
    CURLUcode code = curl->set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS);
    if (code != CURLUE_OK) {
        if (isOpaqueAddress(text))
            return { Url(std::move(text), std::nullopt), {} };
        return { std::nullopt, "not an address: " + text + " (" + curl->strerror(code) + ")" };
    }
    char* rawAbsolute = nullptr;
    code = curl->get(handle.get(), CURLUPART_URL, &rawAbsolute, 0);
    CurlText absolute(rawAbsolute);
    if (code != CURLUE_OK || !absolute)
        return { std::nullopt, "not an address: " + text + " (" + curl->strerror(code) + ")" };
    char* rawHost = nullptr;
    std::optional<std::string> host;
    if (curl->get(handle.get(), CURLUPART_HOST, &rawHost, 0) == CURLUE_OK && rawHost && *rawHost)
        host = rawHost;
    curl->free(rawHost);
    return { Url(absolute.get(), std::move(host)), {} };
}

} // namespace

std::optional<Url> Url::parse(std::string_view text)
{
    if (std::optional<Url> url = parseCanonicalWebAddress(text))
        return url;
    return parseAddress(text).url;
}

std::optional<Url> Url::parseWithLibcurl(std::string_view text)
{
    return parseAddress(text).url;
}

std::string Url::parseError(std::string_view text)
{
    if (parseCanonicalWebAddress(text))
        return {};
    return parseAddress(text).error;
}

} // namespace velmora
