#include "ContentBlockerConverter/Entries/DomainList.h"

#include <gtest/gtest.h>

#include <array>

namespace velmora {
namespace {

std::vector<std::string> items(const DomainList& list)
{
    return std::vector<std::string>(list.begin(), list.end());
}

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DomainList list { "*a.org", "*bb.org", "*ccc.org", "*d.org" };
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
        EXPECT_EQ(list.back(), "*e.org");
        EXPECT_EQ(list.size(), c.left.size() + 1);
    }
}

TEST(DomainList, ListsWithTheSameTextSplitDifferentlyDiffer)
{
    const DomainList joined { "ab", "c" };
    const DomainList split { "a", "bc" };
    EXPECT_EQ(joined.text(), split.text());
    EXPECT_NE(joined, split);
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
    const std::vector<std::string> expected { "*first.org", "*shop.com", "*shop.co.uk", "*shop.de", "*shop.a-suffix.longer", "*shop.", "com",
        "co.uk", "de", "a-suffix.longer", "" };
    for (bool exact : { false, true }) {
        SCOPED_TRACE(exact ? "sized to the byte" : "room to spare");
        DomainList list;
        if (exact)
            list.reserve(11, 10 + 5 * 6 + 2 * suffixes.textSize());
        list.push_back("*first.org");
        list.pushWithEachSuffix("*shop.", suffixes);
        list.pushWithEachSuffix("", suffixes);
        EXPECT_EQ(items(list), expected);
    }
}

} // namespace
} // namespace velmora
