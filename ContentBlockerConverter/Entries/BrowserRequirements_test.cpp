/*
 * Checks browserRefusal and isBrowserDomain, comparing refusals with their exact text, so a
 * reworded message fails here just as a changed rule does. The first test puts odd bytes one after
 * another into a domain, then builds a fresh entry from each row of a table. The second holds a
 * domain as a stem with suffixes and expects the message to spell out the one at fault. The
 * url-filter rules are reached through browserRefusal, not by calling urlFilterRefusal.
 */
#include "ContentBlockerConverter/Entries/BrowserRequirements.h"

#include <gtest/gtest.h>

#include <array>

namespace velmora {
namespace {

using Domains = std::optional<std::vector<std::string>>;

// browserRefusal reports the first fault it meets: the url-filter, then two conditions at once,
// then the domain list. A row meant for a later check needs a filter that passes, hence the ".*"
// beside the faulty domains.
TEST(BrowserRequirements, NamesWhatTheBrowserWouldRefuse)
{
    // Absent and empty differ for the conditions: std::nullopt leaves a condition out and passes,
    // while a present list without domains is refused. For the url-filter both give the same
    // refusal. A `refusal` of std::nullopt means that the entry must be accepted.
    struct Case {
        const char* name;
        std::optional<std::string> urlFilter;
        Domains ifDomain;
        Domains unlessDomain;
        std::optional<std::string> refusal;
    };
    // In "most quantifiers" 64 stars, 3 bytes in brackets and 3 escaped ones make a first count of
    // 70, so the byte-by-byte loop has to run; it leaves out those 6 and accepts 64. "too many
    // quantifiers" has 32 + 32 + 1 = 65 that count. The host name limit leaves out the leading
    // star: "*" and 253 letters pass, 254 letters do not. The row with both conditions, one of
    // them empty, fixes that the conflict is reported before the empty list.
    const Case cases[] = {
        { "plain entry", ".*", std::nullopt, std::nullopt, std::nullopt },
        { "one if-domain", ".*", Domains { { "*example.org", "xn--e1afmkfd.xn--p1ai" } }, std::nullopt, std::nullopt },
        { "one unless-domain", "ads", std::nullopt, Domains { { "*example.org" } }, std::nullopt },
        { "no url-filter", std::nullopt, std::nullopt, std::nullopt, "empty url-filter" },
        { "empty url-filter", "", std::nullopt, std::nullopt, "empty url-filter" },
        { "both conditions", ".*", Domains { { "*a.org" } }, Domains { { "*a.org" } }, "both if-domain and unless-domain" },
        { "both conditions, one empty", ".*", Domains { std::vector<std::string> {} }, Domains { { "*a.org" } },
            "both if-domain and unless-domain" },
        { "empty if-domain", ".*", Domains { std::vector<std::string> {} }, std::nullopt, "empty if-domain" },
        { "empty unless-domain", ".*", std::nullopt, Domains { std::vector<std::string> {} }, "empty unless-domain" },
        { "empty domain", ".*", Domains { { "*a.org", "" } }, std::nullopt, "empty domain in if-domain" },
        { "capitals", ".*", std::nullopt, Domains { { "*Example.org" } }, "domain not a host name in unless-domain: *Example.org" },
        { "non-ASCII", ".*", Domains { { "*пример.рф" } }, std::nullopt, "domain not a host name in if-domain: *пример.рф" },
        { "capital A", ".*", Domains { { "*a-long-exAmple.org" } }, std::nullopt, "domain not a host name in if-domain: *a-long-exAmple.org" },
        { "host bytes", ".*", Domains { { "*a-b_c.0-9.example.org", "xn--e1afmkfd.xn--p1ai" } }, std::nullopt, std::nullopt },
        { "a bare star", ".*", Domains { { "*a.org", "*" } }, std::nullopt, "empty domain in if-domain" },
        { "a star inside", ".*", Domains { { "*a*.org" } }, std::nullopt, "domain not a host name in if-domain: *a*.org" },
        { "two stars", ".*", Domains { { "**a.org" } }, std::nullopt, "domain not a host name in if-domain: **a.org" },
        { "longest host name", ".*", Domains { { "*" + std::string(253, 'a') } }, std::nullopt, std::nullopt },
        { "longer", ".*", Domains { { std::string(254, 'a') } }, std::nullopt, "domain not a host name in if-domain: " + std::string(254, 'a') },
        { "url-filter of the longest length", std::string(kMaximumUrlFilterBytes, 'a'), std::nullopt, std::nullopt, std::nullopt },
        { "url-filter too long", std::string(kMaximumUrlFilterBytes + 1, 'a'), std::nullopt, std::nullopt, "url-filter longer than 4096 bytes" },
        { "most quantifiers", std::string(kMaximumUrlFilterQuantifiers, '*') + "[*+?]\\*\\+\\?", std::nullopt, std::nullopt, std::nullopt },
        { "too many quantifiers", "a" + std::string(kMaximumUrlFilterQuantifiers / 2, '+') + std::string(kMaximumUrlFilterQuantifiers / 2, '?') + "*",
            std::nullopt, std::nullopt, "more than 64 quantifiers in url-filter" },
        { "NUL", std::string("a\0b", 3), std::nullopt, std::nullopt, "byte 0x00 in url-filter" },
        { "tab", "a\tb", std::nullopt, std::nullopt, "byte 0x09 in url-filter" },
        { "escaped line feed", "a\\\nb", std::nullopt, std::nullopt, "byte 0x0A in url-filter" },
        { "DEL", "a\x7f", std::nullopt, std::nullopt, "byte 0x7F in url-filter" },
        { "class ranges", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*a[-a][a-][--/][\.-\/][a-a][^a-z-0][]a-])", std::nullopt, std::nullopt, std::nullopt },
        { "a range backwards", "a[0-9a-^f]", std::nullopt, std::nullopt, "character class range out of order in url-filter: a-^" },
        { "a range to an escaped byte", R"([a-\]])", std::nullopt, std::nullopt, R"(character class range out of order in url-filter: a-\])" },
        { "a range from an escaped byte", R"([\/-\.])", std::nullopt, std::nullopt, R"(character class range out of order in url-filter: \/-\.)" },
        { "an escaped bracket opens no class", R"(\[z-a\])", std::nullopt, std::nullopt, std::nullopt },
        { "a range backwards after the scheme and subdomains", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*[z-a])", std::nullopt, std::nullopt,
            "character class range out of order in url-filter: z-a" },
        { "an escaped bracket after the scheme and subdomains", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*\[z-a])", std::nullopt, std::nullopt, std::nullopt },
        { "a range backwards in what looks like the scheme", R"(^[htpsw]+:\/\/([z-a0-9-]+\.)*a)", std::nullopt, std::nullopt,
            "character class range out of order in url-filter: z-a" },
        // Long filters are scanned sixteen bytes at a time, the last few
        // one by one.
        { "a byte from 0x80 in a block", std::string(20, 'a') + "\xff" + std::string(20, 'a'), std::nullopt, std::nullopt, "byte 0xFF in url-filter" },
        { "DEL in a block", std::string(20, 'a') + "\x7f" + std::string(20, 'a'), std::nullopt, std::nullopt, "byte 0x7F in url-filter" },
        { "a control byte in a block", std::string(8, 'a') + "\x1f" + std::string(40, 'a'), std::nullopt, std::nullopt, "byte 0x1F in url-filter" },
        { "a byte from 0x80 after the blocks", std::string(40, 'a') + "\x80", std::nullopt, std::nullopt, "byte 0x80 in url-filter" },
        { "quantifiers past the first blocks", std::string(60, 'a') + std::string(kMaximumUrlFilterQuantifiers + 1, '?'), std::nullopt, std::nullopt,
            "more than 64 quantifiers in url-filter" },
        { "non-ASCII url-filter", "\xc3\xa9", std::nullopt, std::nullopt, "byte 0xC3 in url-filter" },
    };
    // Every byte the browser builds a broken expression from, or refuses.
    for (std::string_view odd : { "(", ")", "|", "^", "$", "{", "}", "[", "]", "\\", " ", "+", "?", "*", "/", ":", "@", "`", "~", "A", "Z", "\x01", "\x7f", "\xc3\xa4" }) {
        SCOPED_TRACE(std::string("byte ") + std::string(odd));
        BlockerEntry entry;
        entry.trigger.urlFilter = ".*";
        // The rest of the name is acceptable, so the inserted byte alone causes the refusal. For
        // "*" this gives "*exa*mple.com": only a star at the front is taken off before the check.
        entry.trigger.ifDomain = DomainList { "*exa" + std::string(odd) + "mple.com" };
        EXPECT_EQ(browserRefusal(entry), "domain not a host name in if-domain: *exa" + std::string(odd) + "mple.com");
        // The same byte right after a dot and without a leading star, through the function that
        // checks a single domain.
        EXPECT_FALSE(isBrowserDomain("example." + std::string(odd) + "com"));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new entry for each row, so that no condition from the row before stays set.
        BlockerEntry entry;
        entry.trigger.urlFilter = c.urlFilter;
        // An absent optional stays absent, and a present vector becomes a present list even when
        // it is empty, which the empty-list rows depend on.
        entry.trigger.ifDomain = c.ifDomain;
        entry.trigger.unlessDomain = c.unlessDomain;
        // browserRefusal reads the trigger alone, so the action has no bearing on the result.
        entry.action.type = EntryActionType::block;
        EXPECT_EQ(browserRefusal(entry), c.refusal);
    }
}

TEST(BrowserRequirements, WildcardDomainsAreCheckedAsTheDomainsTheyStandFor)
{
    // Two suffixes, as pushWildcard writes a single one out as a plain domain and the wildcard
    // path would go unused. The capitals in "DE" are what makes the suffixes fail as host name
    // text.
    constexpr std::array<std::string_view, 2> texts { "com", "DE" };
    // Declared ahead of the entry and so destroyed after it: the list keeps a pointer to the
    // suffixes.
    const DomainList::Suffixes suffixes(texts);
    BlockerEntry entry;
    entry.trigger.urlFilter = ".*";
    entry.trigger.ifDomain.emplace();
    entry.trigger.ifDomain->push_back("*a.org");
    entry.trigger.ifDomain->pushWildcard("*shop.", suffixes);
    // The quick check refuses the held stem because of its suffixes, without knowing which is at
    // fault. The slower pass then takes the domains in turn: "*a.org" and "*shop.com" pass, and
    // "*shop.DE" is named.
    EXPECT_EQ(browserRefusal(entry), "domain not a host name in if-domain: *shop.DE");
}

} // namespace
} // namespace velmora
