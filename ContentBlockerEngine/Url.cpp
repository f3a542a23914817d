#include "ContentBlockerEngine/Url.h"

#include "ContentBlockerConverter/Support/Text.h"

#include <curl/curl.h>
#include <memory>

namespace velmora {
namespace {

struct CurlUrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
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
    std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
    if (!handle)
        return { std::nullopt, "out of memory" };
    CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS);
    if (code != CURLUE_OK) {
        if (isOpaqueAddress(text))
            return { Url(std::move(text), std::nullopt), {} };
        return { std::nullopt, "not an address: " + text + " (" + curl_url_strerror(code) + ")" };
    }
    char* rawAbsolute = nullptr;
    code = curl_url_get(handle.get(), CURLUPART_URL, &rawAbsolute, 0);
    CurlText absolute(rawAbsolute);
    if (code != CURLUE_OK || !absolute)
        return { std::nullopt, "not an address: " + text + " (" + curl_url_strerror(code) + ")" };
    char* rawHost = nullptr;
    std::optional<std::string> host;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &rawHost, 0) == CURLUE_OK && rawHost && *rawHost)
        host = rawHost;
    curl_free(rawHost);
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
