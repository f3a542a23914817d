#include "ContentBlockerConverter/Entries/DomainList.h"

#include <gtest/gtest.h>

#include <array>

namespace velmora {
namespace {

std::vector<std::string> items(const DomainList& list)
{
    std::vector<std::string> domains;
    list.forEach([&](std::string_view domain) { domains.emplace_back(domain); });
    return domains;
}

std::vector<std::string> items(const ExpandedDomainList& list)
{
    return std::vector<std::string>(list.begin(), list.end());
}

// Views that outlast a call are had from an expanded list only: asking a
// list that may hold wildcards for one does not compile.
template <typename List>
concept ReadAsViews = requires(const List& list) {
    list[0];
    list.text();
    list.front();
    list.back();
    list.begin();
};
static_assert(!ReadAsViews<DomainList>);
static_assert(ReadAsViews<ExpandedDomainList>);

TEST(DomainList, ErasingKeepsTheOthersInOrder)
{
    struct Case {
        const char* name;
        std::vector<std::string> removed;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        { "nothing", {}, { "*a.org", "*bb.org", "*ccc.org", "*d.org" } },
        { "the first", { "*a.org" }, { "*bb.org", "*ccc.org", "*d.org" } },
        { "one inside", { "*ccc.org" }, { "*a.org", "*bb.org", "*d.org" } },
        { "the last", { "*d.org" }, { "*a.org", "*bb.org", "*ccc.org" } },
        { "every other", { "*a.org", "*ccc.org" }, { "*bb.org", "*d.org" } },
        { "all", { "*a.org", "*bb.org", "*ccc.org", "*d.org" }, {} },
    };
    auto check = [](auto list, const Case& c) {
        const std::size_t removed = list.eraseIf([&](std::string_view domain) {
            return std::find(c.removed.begin(), c.removed.end(), domain) != c.removed.end();
        });
        EXPECT_EQ(removed, c.removed.size());
        EXPECT_EQ(items(list), c.left);
        std::size_t bytes = 0;
        for (const std::string& domain : c.left)
            bytes += domain.size();
        EXPECT_EQ(list.textSize(), bytes);
        // The list stays usable after erasing.
        list.push_back("*e.org");
        EXPECT_EQ(items(list).back(), "*e.org");
        EXPECT_EQ(list.size(), c.left.size() + 1);
        return list;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(DomainList { "*a.org", "*bb.org", "*ccc.org", "*d.org" }, c);
        const ExpandedDomainList expanded = check(ExpandedDomainList { "*a.org", "*bb.org", "*ccc.org", "*d.org" }, c);
        EXPECT_EQ(expanded.back(), "*e.org");
        // Erasing by index, as the exceptions' editor does.
        ExpandedDomainList byIndex { "*a.org", "*bb.org", "*ccc.org", "*d.org" };
        byIndex.eraseIfAt([&](std::size_t, std::string_view domain) {
            return std::find(c.removed.begin(), c.removed.end(), domain) != c.removed.end();
        });
        EXPECT_EQ(items(byIndex), c.left);
    }
}

TEST(DomainList, ListsWithTheSameTextSplitDifferentlyDiffer)
{
    const DomainList joined { "ab", "c" };
    const DomainList split { "a", "bc" };
    EXPECT_EQ(joined.heldText(), split.heldText());
    EXPECT_EQ(ExpandedDomainList({ "ab", "c" }).text(), ExpandedDomainList({ "a", "bc" }).text());
    EXPECT_NE(joined, split);
    EXPECT_NE(ExpandedDomainList({ "ab", "c" }), ExpandedDomainList({ "a", "bc" }));
    EXPECT_FALSE(joined == (std::vector<std::string> { "a", "bc" }));
    EXPECT_TRUE(joined == (std::vector<std::string> { "ab", "c" }));
    EXPECT_EQ(DomainList(std::vector<std::string> { "ab", "c" }), joined);
    // An empty domain is a domain of its own, wherever it stands.
    EXPECT_NE(DomainList({ "ab", "", "c" }), joined);
    EXPECT_EQ(DomainList({ "ab", "", "c" }).size(), 3u);
    EXPECT_FALSE(joined.containsEmpty());
    EXPECT_TRUE(DomainList({ "", "ab" }).containsEmpty());
    EXPECT_TRUE(DomainList({ "ab", "", "c" }).containsEmpty());
    EXPECT_TRUE(DomainList({ "ab", "" }).containsEmpty());
    EXPECT_FALSE(DomainList().containsEmpty());
}

TEST(DomainList, EachSuffixFollowsTheStemInOrder)
{
    // Suffixes short and long (past the 8 bytes moved at once) and empty,
    // into a list with room to spare and into one sized to the byte, where
    // the last suffixes are written right against the domains' ends.
    constexpr std::array<std::string_view, 5> texts { "com", "co.uk", "de", "a-suffix.longer", "" };
    const DomainList::Suffixes suffixes(texts);
    // The empty suffix leaves the bare stem "*shop.", and the empty stem leaves the bare suffixes,
    // the last of them an empty domain.
    const std::vector<std::string> expected { "*first.org", "*shop.com", "*shop.co.uk", "*shop.de", "*shop.a-suffix.longer", "*shop.", "com",
        "co.uk", "de", "a-suffix.longer", "" };
    for (bool exact : { false, true }) {
        SCOPED_TRACE(exact ? "sized to the byte" : "room to spare");
        DomainList list;
        // 11 domains are the first one plus two rounds of 5 suffixes. Their bytes are 10 for
        // "*first.org", 5 * 6 for the "*shop." stems and 2 * 25 for the suffixes, 90 in all.
        if (exact)
            list.reserve(11, 10 + 5 * 6 + 2 * suffixes.textSize());
        list.push_back("*first.org");
        list.pushWithEachSuffix("*shop.", suffixes);
        list.pushWithEachSuffix("", suffixes);
        EXPECT_EQ(items(list), expected);
    }
}

TEST(DomainList, WildcardsStandForTheirDomainsUntilExpanded)
{
    constexpr std::array<std::string_view, 3> texts { "com", "co.uk", "de" };
    const DomainList::Suffixes suffixes(texts);
    DomainList list { "*a.org" };
    list.pushWildcard("*shop.", suffixes);
    list.push_back("*b.org");
    list.pushWildcard("*x.", suffixes);
    const std::vector<std::string> domains { "*a.org", "*shop.com", "*shop.co.uk", "*shop.de", "*b.org", "*x.com", "*x.co.uk", "*x.de" };
    std::size_t bytes = 0;
    for (const std::string& domain : domains)
        bytes += domain.size();

    ASSERT_TRUE(list.hasWildcards());
    EXPECT_EQ(list.size(), domains.size());
    EXPECT_EQ(list.textSize(), bytes);
    EXPECT_FALSE(list.containsEmpty());
    EXPECT_EQ(list, domains);
    std::vector<std::string> walked;
    list.forEach([&](std::string_view domain) { walked.emplace_back(domain); });
    EXPECT_EQ(walked, domains);
    std::vector<std::string> parts;
    list.forEachPart([&](std::string_view head, std::string_view tail) { parts.push_back(std::string(head) + "|" + std::string(tail)); });
    EXPECT_EQ(parts[1], "*shop.|com");
    EXPECT_EQ(parts[4], "*b.org|");
    EXPECT_TRUE(list.anyOf([](std::string_view domain) { return domain == "*x.co.uk"; }));
    EXPECT_FALSE(list.anyOf([](std::string_view domain) { return domain == "*x.org"; }));
    EXPECT_EQ(list.onlyDomain(), std::nullopt);

    // A copy compares equal to the expanded list, which reads as views,
    // and to the list that is made of that again.
    ExpandedDomainList expanded = DomainList(list).expanded();
    EXPECT_FALSE(expanded.held().hasWildcards());
    EXPECT_EQ(items(expanded), domains);
    EXPECT_EQ(expanded.size(), domains.size());
    EXPECT_EQ(expanded.textSize(), bytes);
    EXPECT_EQ(expanded.text().size(), bytes);
    EXPECT_EQ(expanded.held(), list);
    EXPECT_EQ(expanded, domains);
    const DomainList heldAgain = std::move(expanded).held();
    EXPECT_EQ(heldAgain, list);
    DomainList inPlace = list;
    inPlace.expandWildcards();
    EXPECT_FALSE(inPlace.hasWildcards());
    EXPECT_EQ(inPlace, list);

    // Erasing makes the domains first.
    DomainList erased = list;
    erased.eraseIf([](std::string_view domain) { return domain == "*shop.co.uk" || domain == "*b.org"; });
    EXPECT_EQ(items(erased), (std::vector<std::string> { "*a.org", "*shop.com", "*shop.de", "*x.com", "*x.co.uk", "*x.de" }));

    // Another set of suffixes is made at once; one suffix alone too, so that
    // a list of one domain never holds a wildcard.
    constexpr std::array<std::string_view, 2> others { "net", "io" };
    const DomainList::Suffixes otherSuffixes(others);
    list.pushWildcard("*y.", otherSuffixes);
    EXPECT_EQ(list.size(), domains.size() + 2);
    constexpr std::array<std::string_view, 1> one { "net" };
    const DomainList::Suffixes oneSuffix(one);
    DomainList single;
    single.pushWildcard("*z.", oneSuffix);
    EXPECT_FALSE(single.hasWildcards());
    EXPECT_EQ(single.onlyDomain(), "*z.net");
    // A wildcard alone is no list of one.
    DomainList wildcardAlone;
    wildcardAlone.pushWildcard("*w.", suffixes);
    EXPECT_EQ(wildcardAlone.onlyDomain(), std::nullopt);
    EXPECT_EQ(DomainList({ "*a.org", "*b.org" }).onlyDomain(), std::nullopt);
    EXPECT_EQ(DomainList().onlyDomain(), std::nullopt);
}

} // namespace
} // namespace velmora
