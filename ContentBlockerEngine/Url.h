#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A page address as the engine sees it: its absolute string and its host.
// Parsed with libcurl's URL API, which normalises the text a little (the
// scheme is lower-cased, an empty path becomes "/"; dot segments are kept).
// Addresses that have a scheme but no authority ("about:blank",
// "data:text/html,...") and "file:///..." addresses have no host. An
// http(s) address already in the form libcurl gives back (the form WebKit
// hands a frame's address over in) is read without libcurl, to the same
// result: a web process that only sees such addresses never loads it.
//
//   Url::parse("https://Sub.Example.com/ads?x=1") -> absoluteString "https://Sub.Example.com/ads?x=1", host "Sub.Example.com"
//   Url::parse("about:blank")                     -> absoluteString "about:blank", no host
//   Url::parse("no scheme")                       -> nothing (see parseError)
class Url {
public:
    static std::optional<Url> parse(std::string_view text);
    // Why `text` is not an address; empty when it is one.
    static std::string parseError(std::string_view text);
    // The same as parse, always through libcurl: what the reading of
    // addresses in libcurl's own form is checked against.
    static std::optional<Url> parseWithLibcurl(std::string_view text);

    const std::string& absoluteString() const { return absoluteString_; }
    // Nothing when the address has no host or an empty one.
    const std::optional<std::string>& host() const { return host_; }

    Url(std::string absoluteString, std::optional<std::string> host)
        : absoluteString_(std::move(absoluteString))
        , host_(std::move(host))
    {
    }

    friend bool operator==(const Url&, const Url&) = default;

private:
    std::string absoluteString_;
    std::optional<std::string> host_;
};

} // namespace velmora
