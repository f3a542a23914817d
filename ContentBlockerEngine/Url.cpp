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
    return parseAddress(text).url;
}

std::string Url::parseError(std::string_view text)
{
    return parseAddress(text).error;
}

} // namespace velmora
