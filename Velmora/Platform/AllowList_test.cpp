/*
 * Checks the allow list at three levels: the text accepted as a host, the matching of subdomains,
 * and the list kept in the user defaults. The storage tests use in-memory defaults and often build
 * a second AllowList over them, which shows that the state lives in the defaults and not in the
 * object. Damaged stores are written straight into the defaults, past the checks in add().
 */
#include "Velmora/Platform/AllowList.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(AllowList, NormalizesHostsAndAddressesAndRefusesEverythingElse)
{
    struct Case {
        std::string input;
        std::string host; // empty: refused
    };
    // The 64- and 63-byte labels sit on either side of the length limit. Inputs with quotes,
    // brackets, '*' or '|' are refused because a stored host must not be able to act as JSON or as
    // a pattern.
    const Case cases[] = {
        { "example.org", "example.org" },
        { "  Www.Example.ORG.  ", "www.example.org" },
        { "https://news.example.org:8443/page?q=1#top", "news.example.org" },
        { "http://127.0.0.1:8080/", "127.0.0.1" },
        { "bücher.example", "xn--bcher-kva.example" },
        { "my_host.example", "my_host.example" },
        { "localhost", "localhost" },
        { "", "" },
        { "   ", "" },
        { ".", "" },
        { "example..org", "" },
        { "-example.org", "" },
        { "example-.org", "" },
        { "*.example.org", "" },
        { "example.org/path", "" },
        { "ftp://example.org/", "" },
        { "file:///etc/passwd", "" },
        { "https://", "" },
        { "[::1]", "" },
        { "example.org\"],\"action\":{\"type\":\"block\"}}", "" },
        { "exa\\mple.org", "" },
        { "ex(a|b)mple.org", "" },
        { "example.org\nevil.example", "" },
        { std::string(64, 'a') + ".example", "" },
        { std::string(63, 'a') + ".example", std::string(63, 'a') + ".example" },
        { "caf\xe9.example", "" }, // not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        auto host = AllowList::normalizeHost(c.input);
        if (c.host.empty()) {
            // The streamed *host is evaluated only when the assertion fails, that is, when a value
            // exists. A failure also ends the test, so error() below is never called on a value.
            ASSERT_FALSE(host) << *host;
            EXPECT_NE(host.error().find("not a host name"), std::string::npos) << host.error();
        } else {
            ASSERT_TRUE(host) << host.error();
            EXPECT_EQ(*host, c.host);
        }
    }
}

TEST(AllowList, AllowsAHostAndItsSubdomainsOnly)
{
    std::vector<std::string> hosts { "example.org", "shop.test" };
    struct Case {
        const char* host;
        bool allowed;
    };
    // "badexample.org" ends in an allowed host but lacks the dot before it; "example.org.evil"
    // contains one, but not at its end.
    for (const Case& c : { Case { "example.org", true }, Case { "WWW.Example.org", true }, Case { "a.b.example.org.", true },
             Case { "badexample.org", false }, Case { "example.org.evil", false }, Case { "org", false },
             Case { "shop.test", true }, Case { "", false } }) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(AllowList::matches(hosts, c.host), c.allowed);
    }
}

TEST(AllowList, AddAndRemoveStoreASortedSetWithTheUserDefaults)
{
    MemoryUserDefaults defaults;
    AllowList list(defaults);
    EXPECT_TRUE(list.hosts().empty());
    // The repeated "b.example" is reported once, and the result keeps the order of the call, not
    // the sorted order of the store.
    EXPECT_EQ(list.add({ "b.example", "a.example", "b.example" }), (std::vector<std::string> { "b.example", "a.example" }));
    EXPECT_EQ(list.add({ "a.example", "c.example" }), (std::vector<std::string> { "c.example" }));
    EXPECT_EQ(AllowList(defaults).hosts(), (std::vector<std::string> { "a.example", "b.example", "c.example" }));
    EXPECT_TRUE(AllowList(defaults).allows("www.b.example"));
    EXPECT_EQ(list.remove({ "b.example", "missing.example" }), (std::vector<std::string> { "b.example" }));
    EXPECT_EQ(list.hosts(), (std::vector<std::string> { "a.example", "c.example" }));
    EXPECT_FALSE(list.allows("b.example"));
    // The two add() calls and the remove() above each changed the list, so each synchronized once.
    EXPECT_GE(defaults.synchronizeCount(), 3);
    // Nothing that normalizeHost() would refuse gets stored.
    EXPECT_TRUE(list.add({ "Upper.Example", "x\"y" }).empty());
}

TEST(AllowList, AHandEditedStoreKeepsOnlyItsHostNames)
{
    MemoryUserDefaults defaults;
    // Only "ok.example" and "z.example" survive: 7 is not a string, and the others hold a quote,
    // an empty label or a capital letter.
    std::string stored = R"(["ok.example", 7, "bad\"],\"x", ".*", "ok.example", "Upper.example", "z.example"])";
    defaults.setData(allowListKey, Bytes(stored.begin(), stored.end()));
    EXPECT_EQ(AllowList(defaults).hosts(), (std::vector<std::string> { "ok.example", "z.example" }));

    // The last value needs its explicit length, since it starts with a zero byte that would
    // otherwise end the string.
    for (std::string garbage : { std::string("not json"), std::string("{\"a\":1}"), std::string("\x00\xff", 2) }) {
        SCOPED_TRACE(garbage);
        defaults.setData(allowListKey, Bytes(garbage.begin(), garbage.end()));
        EXPECT_TRUE(AllowList(defaults).hosts().empty());
    }
    defaults.setText(allowListKey, "[\"text.example\"]"); // a value of another type counts as absent
    EXPECT_TRUE(AllowList(defaults).hosts().empty());
}

} // namespace
} // namespace velmora
