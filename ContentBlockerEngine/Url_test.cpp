/*
 * Checks that Url::parse returns the expected absolute string and host, that refused texts yield
 * nothing plus a message, and that parse agrees with parseWithLibcurl. The first two tests walk
 * small tables of hand-written cases; the last builds its addresses by joining every scheme, host,
 * port and path of four lists. parseError is checked beside parse throughout, since the two must
 * give the same verdict on a text.
 */
#include "ContentBlockerEngine/Url.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(UrlParse, AbsoluteStringAndHost)
{
    struct Case {
        const char* name;
        std::string text;
        std::string absolute;
        std::optional<std::string> host;
    };
    const std::vector<Case> cases = {
        { "host keeps its case, empty path becomes /", "http://Example.COM", "http://Example.COM/", "Example.COM" },
        { "scheme lower-cased, rest kept", "HTTPS://example.com/Path?Q=1#Frag", "https://example.com/Path?Q=1#Frag", "example.com" },
        { "dot segments kept", "https://a.com/x/../y", "https://a.com/x/../y", "a.com" },
        { "port and credentials", "http://user:pw@host.com:8080/p", "http://user:pw@host.com:8080/p", "host.com" },
        { "unknown scheme with authority", "ws://x.com", "ws://x.com/", "x.com" },
        { "non-ASCII kept as UTF-8", "https://\xE4\xBE\x8B.jp/\xE3\x83\x91", "https://\xE4\xBE\x8B.jp/\xE3\x83\x91", "\xE4\xBE\x8B.jp" },
        { "about page has no host", "about:blank", "about:blank", std::nullopt },
        { "data address has no host", "data:text/html,<b>hi</b>", "data:text/html,<b>hi</b>", std::nullopt },
        { "file address has no host", "file:///etc/hosts", "file:///etc/hosts", std::nullopt },
        { "invalid UTF-8 replaced", "about:\xFF", "about:\xEF\xBF\xBD", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Url> url = Url::parse(c.text);
        // Stops the whole test on a refused address, because the lines below dereference `url`;
        // the EXPECT lines let the remaining cases run.
        ASSERT_TRUE(url.has_value()) << Url::parseError(c.text);
        EXPECT_EQ(url->absoluteString(), c.absolute);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(Url::parseError(c.text), "");
    }
}

TEST(UrlParse, RefusesWhatIsNotAnAddress)
{
    struct Case {
        const char* name;
        // A std::string and not a C string, so that a case can hold a NUL byte inside its text.
        std::string text;
        std::string messageStart;
    };
    const std::vector<Case> cases = {
        { "no scheme", "example.com/x", "not an address: example.com/x (" },
        { "blank inside", "http://exa mple.com/", "not an address: http://exa mple.com/ (" },
        { "blank in an opaque address", "about:bl ank", "not an address: about:bl ank (" },
        { "empty text", "", "not an address:  (" },
        { "NUL byte", std::string("http://a.com/\0x", 15), "not an address: it holds a NUL byte" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Url::parse(c.text), std::nullopt);
        EXPECT_TRUE(Url::parseError(c.text).starts_with(c.messageStart)) << Url::parseError(c.text);
    }
}

// Addresses in libcurl's own form are read without it: for every address
// of a generated table (schemes, hosts that are or look like IPv4
// addresses, ports, paths with escapes, dot segments, queries and
// fragments) the reading is libcurl's.
TEST(UrlParse, AddressesInLibcurlsFormReadAsLibcurlReadsThem)
{
    const std::vector<std::string> schemes = { "http://", "https://", "HTTP://", "Https://", "ws://" };
    // The last host is 254 bytes long (250 letters and ".com"); the empty one puts a port or path
    // straight after the slashes.
    const std::vector<std::string> hosts = { "example.com", "Example.COM", "a-b.example", "-a.example", "a-.example",
        "xn--bcher-kva.example", "127.0.0.1", "127.1", "0x7f.0.0.1", "1.2.3.4.5", "256.1.1.1", "01.2.3.4", "10.0.0.01",
        "0.0.0.0", "a..b", ".a", "a.", "localhost", "123.example", "example.123", "a_b.example", "[::1]", "user@a.com",
        "user:pw@a.com", "", std::string(250, 'a') + ".com" };
    const std::vector<std::string> ports = { "", ":80", ":443", ":8080", ":0", ":65535", ":65536", ":080", ":", ":1" };
    const std::vector<std::string> paths = { "/", "/a/../b/./c", "/a%41b", "/%zz", "/x?y=1&z=2#frag", "/?#", "/a\\b",
        "/a#b#c", "/~user/!$'()*+,;=:@", "/a?b?c", "//double", "/a b", "/\xC3\xA9", "", "?q", "#f", "/x?", "/x#", "/x?#y",
        "/x?y#", "/x#?", "/x#y?" };
    // The lists give 5 * 26 * 10 * 22 = 28600 addresses.
    std::size_t unchanged = 0, total = 0;
    for (const std::string& scheme : schemes)
        for (const std::string& host : hosts)
            for (const std::string& port : ports)
                for (const std::string& path : paths) {
                    const std::string text = scheme + host + port + path;
                    SCOPED_TRACE(text);
                    const std::optional<Url> expected = Url::parseWithLibcurl(text);
                    const std::optional<Url> parsed = Url::parse(text);
                    // Turns a result into one text, so that a refusal, the address and the host
                    // are compared together and a failure prints both readings.
                    auto shown = [](const std::optional<Url>& url) {
                        return url ? url->absoluteString() + " host " + url->host().value_or("(none)") : std::string("(not an address)");
                    };
                    EXPECT_EQ(shown(parsed), shown(expected));
                    // libcurl's verdict also decides whether there must be an error message.
                    EXPECT_EQ(Url::parseError(text).empty(), expected.has_value());
                    // Adds 1 when libcurl gives the text back unchanged. Without enough of these
                    // the comparison would say little about the reading that bypasses libcurl; the
                    // check at the end asks for more than 2860.
                    unchanged += expected && expected->absoluteString() == text;
                    ++total;
                }
    // The table holds many addresses of that form.
    EXPECT_GT(unchanged, total / 10);
}

} // namespace
} // namespace velmora
