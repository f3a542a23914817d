/*
 * Decides whether typed text is an address and completes it when the scheme is missing.
 * Surrounding blanks go first, then text with a scheme passes unchanged, and the rest is judged by
 * its host: local hosts get http, dotted names https, and other text gives nothing.
 */
#include "Velmora/Browser/Host/AddressText.h"

#include <algorithm>
#include <array>

namespace velmora::browser {
namespace {

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool hasScheme(std::string_view text)
{
    std::size_t colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos)
        return false;
    std::string_view scheme = text.substr(0, colon);
    if (!std::ranges::all_of(scheme, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }))
        return false;
    // The "://" tells a scheme from a port: in "localhost:8080/x" the colon is followed by a
    // number, so "localhost" is taken as a host. The schemes listed here are accepted without
    // slashes.
    constexpr std::array<std::string_view, 3> withoutSlashes { "about", "data", "mailto" };
    return text.substr(colon).starts_with("://") || std::ranges::find(withoutSlashes, scheme) != withoutSlashes.end();
}

// Local hosts are served without TLS far more often than with it.
bool isLocalHost(std::string_view host)
{
    return host == "localhost" || host.starts_with("127.") || host == "[::1]";
}

} // namespace

std::optional<std::string> addressFromEntry(std::string_view text)
{
    std::string_view address = trimmed(text);
    if (address.empty() || address.find_first_of(" \t") != std::string_view::npos)
        return std::nullopt;
    if (hasScheme(address))
        return std::string(address);
    std::string_view host = address.substr(0, address.find_first_of(":/?#"));
    if (isLocalHost(host))
        return "http://" + std::string(address);
    // The dot must have text on both sides, so "word" and ".org" give nothing.
    if (host.find('.') == std::string_view::npos || host.starts_with('.') || host.ends_with('.'))
        return std::nullopt;
    return "https://" + std::string(address);
}

} // namespace velmora::browser
