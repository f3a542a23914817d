/*
 * Checks the exact refusal text, or its absence, that browserRefusal gives for hand-built entries.
 * A table covers entries whose domains are written out, each row copied into a fresh entry. A
 * separate test builds a list holding a wildcard, which the table's string vectors cannot express.
 * Messages are compared whole, so a change of wording in the checks has to be made here too.
 */
#include "ContentBlockerConverter/Entries/BrowserRequirements.h"

#include <gtest/gtest.h>

#include <array>

namespace velmora {
namespace {

using Domains = std::optional<std::vector<std::string>>;

TEST(BrowserRequirements, NamesWhatTheBrowserWouldRefuse)
{
    struct Case {
        const char* name;
        std::optional<std::string> urlFilter;
        // No value means the condition is absent; an empty vector means it is present with no
        // domains, which is refused.
        Domains ifDomain;
        Domains unlessDomain;
        // No value here means that the entry must be accepted.
        std::optional<std::string> refusal;
    };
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
        { "capitals", ".*", std::nullopt, Domains { { "*Example.org" } }, "domain not lower-case ASCII in unless-domain: *Example.org" },
        { "non-ASCII", ".*", Domains { { "*пример.рф" } }, std::nullopt, "domain not lower-case ASCII in if-domain: *пример.рф" },
        // Long domains are checked 16 bytes at a time: a capital past the
        // first 16, at either end of the range, and its neighbours.
        { "late capital", ".*", Domains { { "*a-long-example.org", "*another-long-example.orG" } }, std::nullopt,
            "domain not lower-case ASCII in if-domain: *another-long-example.orG" },
        { "capital A", ".*", Domains { { "*a-long-exAmple.org" } }, std::nullopt, "domain not lower-case ASCII in if-domain: *a-long-exAmple.org" },
        { "@ and [ are not capitals", ".*", Domains { { "*a-long-example.org@[`{" } }, std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        // EXPECT_EQ lets the loop go on after a failure, so the trace is what tells which row
        // failed.
        SCOPED_TRACE(c.name);
        BlockerEntry entry;
        entry.trigger.urlFilter = c.urlFilter;
        entry.trigger.ifDomain = c.ifDomain;
        entry.trigger.unlessDomain = c.unlessDomain;
        entry.action.type = EntryActionType::block;
        EXPECT_EQ(browserRefusal(entry), c.refusal);
    }
}

TEST(BrowserRequirements, WildcardDomainsAreCheckedAsTheDomainsTheyStandFor)
{
    // Two suffixes are the fewest that pushWildcard keeps as a wildcard; with one, the domain
    // would be written out and the wildcard path left untested.
    constexpr std::array<std::string_view, 2> texts { "com", "DE" };
    // Declared before the entry, so it is destroyed after the list that points to it.
    const DomainList::Suffixes suffixes(texts);
    BlockerEntry entry;
    entry.trigger.urlFilter = ".*";
    entry.trigger.ifDomain.emplace();
    entry.trigger.ifDomain->push_back("*a.org");
    entry.trigger.ifDomain->pushWildcard("*shop.", suffixes);
    // The held text "*a.org*shop." passes, and only the suffix "DE" fails. The walk then meets
    // "*a.org", "*shop.com" and "*shop.DE", and names the last in full, not just its stem.
    EXPECT_EQ(browserRefusal(entry), "domain not lower-case ASCII in if-domain: *shop.DE");
}

} // namespace
} // namespace velmora
