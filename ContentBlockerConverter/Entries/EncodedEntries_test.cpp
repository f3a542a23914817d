#include "ContentBlockerConverter/Entries/EncodedEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

BlockerEntry block(std::size_t n)
{
    BlockerEntry entry;
    // Lengths vary, so entries end at every offset of a piece.
    entry.trigger.urlFilter = "ads" + std::to_string(n) + std::string(n % 300, 'x');
    entry.action.type = EntryActionType::block;
    return entry;
}

std::string encoded(const BlockerEntry& entry)
{
    std::string text;
    BlockerEntryEncoder::appendEntry(text, entry);
    return text;
}

// What forEachRun hands over for `count` entries, joined, and the entries it counted.
std::pair<std::string, std::size_t> runs(const EncodedEntries& list, std::size_t count)
{
    std::string text;
    std::size_t entries = 0;
    list.forEachRun(count, [&](std::string_view run, std::size_t n) {
        EXPECT_EQ(run.substr(0, 1), ",") << "a run starts at an entry";
        text.append(run);
        entries += n;
    });
    return { text, entries };
}

TEST(EncodedEntries, PiecesReadAsOneTextInEveryPrefix)
{
    // Enough entries for several full pieces.
    std::vector<BlockerEntry> entries;
    EncodedEntries list;
    std::string expected;
    std::vector<std::size_t> prefixEnds;
    for (std::size_t n = 0; n < 20000; ++n) {
        entries.push_back(block(n));
        list.append(entries.back());
        expected.append(",").append(encoded(entries.back()));
        prefixEnds.push_back(expected.size());
    }
    ASSERT_EQ(list.size(), entries.size());
    for (std::size_t count : { std::size_t(0), std::size_t(1), std::size_t(777), std::size_t(5001), std::size_t(19999), std::size_t(20000) }) {
        SCOPED_TRACE(count);
        auto [text, counted] = runs(list, count);
        EXPECT_EQ(counted, count);
        EXPECT_EQ(text, expected.substr(0, count == 0 ? 0 : prefixEnds[count - 1]));
        EXPECT_EQ(list.textSize(count), text.size());
    }
    for (std::size_t index : { std::size_t(0), std::size_t(1), std::size_t(4096), std::size_t(12345), std::size_t(19999) }) {
        SCOPED_TRACE(index);
        EXPECT_EQ(list.entry(index), encoded(entries[index]));
    }
}

TEST(EncodedEntries, AppendedListsFollowInOrder)
{
    struct Case {
        std::size_t first, second;
    };
    for (const Case c : { Case { 0, 5 }, Case { 5, 0 }, Case { 3, 7000 }, Case { 9000, 9000 } }) {
        SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.second));
        EncodedEntries first;
        EncodedEntries second;
        EncodedEntries whole;
        for (std::size_t n = 0; n < c.first + c.second; ++n) {
            (n < c.first ? first : second).append(block(n));
            whole.append(block(n));
        }
        first.append(std::move(second));
        EXPECT_TRUE(second.empty());
        ASSERT_EQ(first.size(), whole.size());
        EXPECT_EQ(runs(first, first.size()), runs(whole, whole.size()));
        for (std::size_t index = 0; index < first.size(); index += 613)
            EXPECT_EQ(first.entry(index), whole.entry(index));
    }
}

} // namespace
} // namespace velmora
