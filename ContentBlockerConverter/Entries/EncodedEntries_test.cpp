#include "ContentBlockerConverter/Entries/EncodedEntries.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

namespace velmora {
namespace {

BlockerEntry block(std::size_t n)
{
    static const DomainList::Suffixes suffixes(std::vector<std::string_view> { "com", "co.uk", "org" });
    static const DomainList::Suffixes otherSuffixes(std::vector<std::string_view> { "net", "io" });
    BlockerEntry entry;
    // Lengths vary, so entries end at every offset of a piece.
    entry.trigger.urlFilter = "ads" + std::to_string(n) + std::string(n % 300, 'x');
    entry.action.type = EntryActionType::block;
    // Every third names a "site.*" domain, kept as its stem until the text
    // is handed out; now and then one of other suffixes than the piece's
    // stems take, or one needing escapes, which are written in full.
    if (n % 3 == 1) {
        DomainList domains { "*a.org" };
        domains.pushWildcard("*site" + std::to_string(n) + ".", n % 21 == 13 ? otherSuffixes : suffixes);
        if (n % 33 == 4)
            domains.push_back("*quote\"d.org");
        entry.trigger.ifDomain = std::move(domains);
    }
    return entry;
}

std::string encoded(const BlockerEntry& entry)
{
    std::string text;
    BlockerEntryEncoder::appendEntry(text, entry);
    return text;
}

// What forEachRun hands over for `count` entries, joined, and the entries it
// counted. After each run, the text handed over holds the entries counted so
// far and part of the next one at most.
std::pair<std::string, std::size_t> runs(const EncodedEntries& list, std::size_t count)
{
    std::string text;
    std::size_t entries = 0;
    list.forEachRun(count, [&](std::string_view run, std::size_t n) {
        EXPECT_FALSE(run.empty());
        text.append(run);
        entries += n;
        EXPECT_GE(text.size(), list.textSize(entries));
        if (entries < count) {
            EXPECT_LT(text.size(), list.textSize(entries + 1));
        }
    });
    return { text, entries };
}

// What forEachEntry hands over for `count` entries.
std::vector<std::string> entriesOf(const EncodedEntries& list, std::size_t count)
{
    std::vector<std::string> entries;
    list.forEachEntry(count, [&](std::string_view entry) {
        entries.emplace_back(entry);
        return true;
    });
    return entries;
}

// A list kept in memory, and one that sets its pieces aside in a file.
struct Storage {
    const char* name;
    bool spilled;
};
constexpr Storage storages[] = { { "in memory", false }, { "spilled", true } };

std::unique_ptr<SpillFile> spillFor(const Storage& storage)
{
    if (!storage.spilled)
        return nullptr;
    std::unique_ptr<SpillFile> spill = SpillFile::create(testing::TempDir());
    EXPECT_NE(spill, nullptr);
    return spill;
}

TEST(EncodedEntries, PiecesReadAsOneTextInEveryPrefix)
{
    for (const Storage& storage : storages) {
        SCOPED_TRACE(storage.name);
        std::unique_ptr<SpillFile> spill = spillFor(storage);
        // Enough entries for several full pieces.
        std::vector<BlockerEntry> entries;
        EncodedEntries list;
        list.spillTo(spill.get());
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
            const std::vector<std::string> each = entriesOf(list, count);
            ASSERT_EQ(each.size(), count);
            for (std::size_t index = 0; index < count; index += 997)
                EXPECT_EQ(each[index], encoded(entries[index])) << index;
            if (count > 0) {
                EXPECT_EQ(each.back(), encoded(entries[count - 1]));
            }
        }
        if (spill) {
            EXPECT_GT(spill->size(), expected.size() / 2) << "full pieces are set aside";
        }
        std::size_t visited = 0;
        list.forEachEntry(list.size(), [&](std::string_view) { return ++visited < 3; });
        EXPECT_EQ(visited, 3u) << "stops when told";
    }
}

TEST(EncodedEntries, AppendedListsFollowInOrder)
{
    struct Case {
        std::size_t first, second;
    };
    for (const Storage& storage : storages) {
        for (const Case c : { Case { 0, 5 }, Case { 5, 0 }, Case { 3, 7000 }, Case { 9000, 9000 } }) {
            SCOPED_TRACE(std::string(storage.name) + ": " + std::to_string(c.first) + " + " + std::to_string(c.second));
            std::unique_ptr<SpillFile> spill = spillFor(storage);
            EncodedEntries first;
            EncodedEntries second;
            EncodedEntries whole;
            first.spillTo(spill.get());
            second.spillTo(spill.get());
            for (std::size_t n = 0; n < c.first + c.second; ++n) {
                (n < c.first ? first : second).append(block(n));
                whole.append(block(n));
            }
            first.append(std::move(second));
            EXPECT_TRUE(second.empty());
            ASSERT_EQ(first.size(), whole.size());
            EXPECT_EQ(runs(first, first.size()), runs(whole, whole.size()));
            EXPECT_EQ(entriesOf(first, first.size()), entriesOf(whole, whole.size()));
            // The joined list goes on growing after the other's pieces.
            first.append(block(1));
            whole.append(block(1));
            EXPECT_EQ(runs(first, first.size()), runs(whole, whole.size()));
        }
    }
}

} // namespace
} // namespace velmora
