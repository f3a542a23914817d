/*
 * Pins down what Url::parse keeps, changes and refuses, using two tables of cases run in a loop.
 * The first table compares the absolute string and the host of accepted text, and the second
 * checks that refused text gives no Url and a message with a known beginning. Both tests also hold
 * parse and parseError to each other: a parsed address has an empty error, and a refused one has a
 * message.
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
        // The ASSERT stops the test here, because the lines below dereference the optional.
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
        std::string text;
        std::string messageStart;
    };
    // The NUL case passes its length, 15, since a string built from the bare literal would end at
    // the NUL after 13 characters. Most expected messages stop at the opening parenthesis, which
    // leaves the wording of the reason after it free to change.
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

} // namespace
} // namespace velmora
