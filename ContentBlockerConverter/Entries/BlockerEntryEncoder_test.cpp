/*
 * Pins the JSON text of BlockerEntryEncoder byte for byte, so a change in key order, escaping or
 * separators shows up as a failed string comparison. Entries are built by small helpers and turned
 * into text through appendEntry. The early tests compare that text with literals and with the
 * parsed output of describe(). Later tests use it as the reference for whole arrays, byte limits
 * and wildcard expansion. The tests share no mutable state and can run in any order.
 */
#include "ContentBlockerConverter/Entries/BlockerEntryEncoder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace velmora {
namespace {

// Sets just the url-filter and the action type. Fields left unset must be missing from the output,
// so each test adds the ones it wants to see written.
BlockerEntry entry(std::string urlFilter, EntryActionType type)
{
    BlockerEntry e;
    e.trigger.urlFilter = std::move(urlFilter);
    e.action.type = type;
    return e;
}

BlockerEntry block(std::string urlFilter) { return entry(std::move(urlFilter), EntryActionType::block); }

// Gives the bare object text, without array brackets or commas. Tests that expect an array add
// those themselves, which keeps separator handling apart from entry encoding.
std::string encodeOne(const BlockerEntry& e)
{
    std::string out;
    BlockerEntryEncoder::appendEntry(out, e);
    return out;
}

// `expected` is the text of the object alone; the loop at the end of the test wraps it in brackets
// for the array check.
struct EntryCase {
    const char* name;
    BlockerEntry entry;
    std::string expected;
};

// Each case goes through two paths, appendEntry directly and encode() with a one-element array, so
// both must give the same entry text.
TEST(BlockerEntryEncoder, EncodesEntriesWithFixedKeyOrderAndOmissions)
{
    std::vector<EntryCase> cases;

    cases.push_back({ "minimal block", block(".*"), R"({"trigger":{"url-filter":".*"},"action":{"type":"block"}})" });

    {
        // Fields set in reverse order of the output: the output order is fixed.
        BlockerEntry e = block("^https?://ads\\.");
        e.trigger.loadContext = std::vector<std::string> { "top-frame", "child-frame" };
        e.trigger.unlessDomain = std::vector<std::string> { "b.com" };
        e.trigger.ifDomain = std::vector<std::string> { "*a.com", "c.org" };
        e.trigger.resourceType = std::vector<std::string> { "image", "script" };
        e.trigger.loadType = std::vector<std::string> { "third-party" };
        e.trigger.regex = "ab+c";
        e.trigger.caseSensitive = true;
        e.trigger.shortcut = "ads";
        cases.push_back({ "every trigger field", e,
            R"({"trigger":{"url-filter":"^https?://ads\\.","url-shortcut":"ads","url-filter-is-case-sensitive":true,)"
            R"("regex":"ab+c","load-type":["third-party"],"resource-type":["image","script"],)"
            R"("load-context":["top-frame","child-frame"],"if-domain":["*a.com","c.org"],"unless-domain":["b.com"]},)"
            R"("action":{"type":"block"}})" });
    }
    {
        BlockerEntry e = block(".*");
        // The field has three states: unset leaves the key out, while true and false are both
        // written. Testing the value instead of its presence would lose this case.
        e.trigger.caseSensitive = false;
        cases.push_back({ "case sensitivity false is written", e,
            R"({"trigger":{"url-filter":".*","url-filter-is-case-sensitive":false},"action":{"type":"block"}})" });
    }
    {
        BlockerEntry e = block(".*");
        // An empty list differs from an unset one: the key stays and its value is []. The two
        // lists are also assigned in the opposite order to the output, where resource-type comes
        // before if-domain.
        e.trigger.ifDomain = std::vector<std::string> {};
        e.trigger.resourceType = std::vector<std::string> {};
        cases.push_back({ "present but empty lists", e,
            R"({"trigger":{"url-filter":".*","resource-type":[],"if-domain":[]},"action":{"type":"block"}})" });
    }
    {
        BlockerEntry e = entry(".*", EntryActionType::cssDisplayNone);
        // The selector holds a real tab byte, which comes out as the two characters \t, and each
        // quote gains a backslash.
        e.action.selector = "a[title=\"x\"]\tdiv";
        cases.push_back({ "selector with quote and tab", e,
            R"({"trigger":{"url-filter":".*"},"action":{"type":"css-display-none","selector":"a[title=\"x\"]\tdiv"}})" });
    }
    {
        BlockerEntry e = entry(".*", EntryActionType::cssDisplayNone);
        e.action.selector = ".banner";
        e.trigger.ifDomain = std::vector<std::string> { "*bücher.de", "пример.рф" };
        // The expected literal is split after \xBC because a hex escape takes in every hex digit
        // that follows, and the "c" of "cher" is one. Joined up, it would no longer spell the two
        // bytes of "ü".
        cases.push_back({ "non-ASCII domains are raw UTF-8", e,
            "{\"trigger\":{\"url-filter\":\".*\",\"if-domain\":[\"*b\xC3\xBC" "cher.de\",\"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84\"]},"
            "\"action\":{\"type\":\"css-display-none\",\"selector\":\".banner\"}}" });
    }
    {
        BlockerEntry e = entry(".*", EntryActionType::scriptlet);
        // In this raw literal \b is a backslash and a letter, not a backspace, so the output
        // doubles the backslash. The parameter is itself JSON but is written as a string value,
        // hence the escaped quotes around its keys.
        e.action.scriptletParam = R"({"name":"abort","args":["a\b"]})";
        e.action.scriptlet = "abort-on-property-read";
        // An empty string still counts as set, so "script" and "selector" appear with "" as their
        // value.
        e.action.script = "";
        e.action.css = "#ad { display: none !important; }";
        e.action.selector = "";
        cases.push_back({ "every action field, empty texts count as present", e,
            R"({"trigger":{"url-filter":".*"},"action":{"type":"scriptlet","selector":"","css":"#ad { display: none !important; }",)"
            R"("script":"","scriptlet":"abort-on-property-read","scriptletParam":"{\"name\":\"abort\",\"args\":[\"a\\b\"]}"}})" });
    }
    {
        // The filter's characters are a\/b"c. The backslash is doubled and the quote escaped, but
        // the slash is left as it is, giving a\\/b\"c.
        BlockerEntry e = block("a\\/b\"c");
        e.trigger.shortcut = "q\"";
        e.trigger.regex = "\\d";
        e.trigger.unlessDomain = std::vector<std::string> { "x\"y" };
        cases.push_back({ "url-filter, shortcut, regex and domains are escaped", e,
            R"({"trigger":{"url-filter":"a\\/b\"c","url-shortcut":"q\"","regex":"\\d","unless-domain":["x\"y"]},"action":{"type":"block"}})" });
    }
    // The scheme and subdomains ahead of a host, and a separator at the
    // end, are written escaped already; what lies between is escaped.
    cases.push_back({ "a host's url-filter", block(R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*a"\.b)" + std::string("\x01") + R"(([\/:&\?].*)?$)"),
        R"({"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*a\"\\.b\u0001([\\/:&\\?].*)?$"},"action":{"type":"block"}})" });
    // Nothing follows the known beginning, so the part left to escape is empty.
    cases.push_back({ "the scheme and subdomains alone", block(R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*)"),
        R"({"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*"},"action":{"type":"block"}})" });
    // The mirror case: the known ending is the whole filter, with nothing ahead of it.
    cases.push_back({ "a separator at the end alone", block(R"(([\/:&\?].*)?$)"),
        R"({"trigger":{"url-filter":"([\\/:&\\?].*)?$"},"action":{"type":"block"}})" });
    // This differs from the known beginning in one character, ? instead of * after the group. It
    // must not be taken for that beginning, or the output would carry the wrong quantifier.
    cases.push_back({ "a scheme that is not the one written ahead of hosts", block(R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?a)"),
        R"({"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)?a"},"action":{"type":"block"}})" });
    {
        BlockerEntry e = entry(".*", EntryActionType::script);
        e.action.script = std::string("\x00\x01\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x1A\x1F\x20/\x7F", 17);
        cases.push_back({ "control bytes", e,
            R"({"trigger":{"url-filter":".*"},"action":{"type":"script","script":")"
            R"(\u0000\u0001\u0007\b\t\n\u000B\f\r\u000E\u000F\u0010\u001A\u001F /)"
            "\x7F\"}}" });
    }

    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeOne(c.entry), c.expected);
        BlockerEntry single[] = { c.entry };
        BlockerEntryEncoder::Result result = BlockerEntryEncoder().encode(single);
        // With a single entry the array adds only the two brackets; a comma here would mean a
        // separator was written without a second entry.
        EXPECT_EQ(result.json, "[" + c.expected + "]");
        EXPECT_EQ(result.count, 1);
    }
}

// The hand encoder and the generic keyed form must describe the same object;
// this catches escaping that yields invalid JSON or a misspelt key.
TEST(BlockerEntryEncoder, OutputParsesToTheKeyedForm)
{
    // Every field but `regex` is set. describe() leaves that one out while the encoder writes it,
    // so setting it here would make the two parsed objects differ.
    BlockerEntry full = entry("^[^:]+://+([^:/]+\\.)?example\\.com[/:]", EntryActionType::cssDisplayNone);
    full.trigger.ifDomain = std::vector<std::string> { "*a.com", "ü.de" };
    full.trigger.unlessDomain = std::vector<std::string> { "q\\\"" };
    full.trigger.shortcut = "example";
    full.trigger.loadType = std::vector<std::string> { "first-party" };
    full.trigger.resourceType = std::vector<std::string> { "document" };
    full.trigger.caseSensitive = false;
    full.trigger.loadContext = std::vector<std::string> { "child-frame" };
    // Seven bytes: three letters, two control bytes, a quote and a backslash. Parsing must give
    // back exactly these, whichever escape form each side picks.
    full.action.selector = std::string("div\x01\x1F\"\\", 7);
    full.action.css = "";
    full.action.script = "a\r\nb";
    full.action.scriptlet = "s";
    full.action.scriptletParam = "{}";

    for (const BlockerEntry& e : { block(".*"), full }) {
        SCOPED_TRACE(describe(e));
        // Comparing parsed values ignores key order and blanks, the two things in which the
        // compact and the pretty-printed form are meant to differ.
        EXPECT_EQ(nlohmann::json::parse(encodeOne(e)), nlohmann::json::parse(describe(e)));
    }
}

TEST(BlockerEntryEncoder, DescribeIsPrettyPrintedWithSortedKeysAndWithoutRegex)
{
    BlockerEntry e = entry("ads", EntryActionType::cssDisplayNone);
    e.action.selector = ".ad";
    e.trigger.ifDomain = std::vector<std::string> { "a.com" };
    e.trigger.caseSensitive = true;
    // Set so that the test can show it missing from the expected text below.
    e.trigger.regex = "ads";
    EXPECT_EQ(describe(e), R"({
  "action": {
    "selector": ".ad",
    "type": "css-display-none"
  },
  "trigger": {
    "if-domain": [
      "a.com"
    ],
    "url-filter": "ads",
    "url-filter-is-case-sensitive": true
  }
})");
}

// `limit` without a value means no limit, which is not the same as 0. `count` is the expected
// length of the written prefix.
struct LimitCase {
    const char* name;
    std::optional<std::int64_t> limit;
    std::string expected;
    int count;
};

// The entries take 56, 57 and 56 bytes, so the full array is 169 plus two brackets and two commas,
// 173. At 172 the last entry has to go, leaving 56 + 57 + 3 = 116 bytes, which is also the exact
// limit of the next case.
TEST(BlockerEntryEncoder, ByteLimitCutsAtEntryBoundaries)
{
    const std::string a = R"({"trigger":{"url-filter":"a"},"action":{"type":"block"}})";
    const std::string bb = R"({"trigger":{"url-filter":"bb"},"action":{"type":"block"}})";
    const std::string c = R"({"trigger":{"url-filter":"c"},"action":{"type":"block"}})";
    const std::vector<BlockerEntry> entries = { block("a"), block("bb"), block("c") };
    const std::string full = "[" + a + "," + bb + "," + c + "]";
    const auto size = [](const std::string& text) { return static_cast<std::int64_t>(text.size()); };

    const std::vector<LimitCase> cases = {
        { "no limit", std::nullopt, full, 3 },
        { "limit equal to the full length", size(full), full, 3 },
        { "one byte less drops the last entry", size(full) - 1, "[" + a + "," + bb + "]", 2 },
        { "room for two entries exactly", size(a) + size(bb) + 3, "[" + a + "," + bb + "]", 2 },
        { "first entry plus brackets exactly", size(a) + 2, "[" + a + "]", 1 },
        { "smaller than first entry plus brackets", size(a) + 1, "[]", 0 },
        { "limit 0", 0, "[]", 0 },
        { "negative limit", -1, "[]", 0 },
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        BlockerEntryEncoder::Result result = BlockerEntryEncoder().encode(entries, c.limit);
        EXPECT_EQ(result.json, c.expected);
        EXPECT_EQ(result.count, c.count);
        // The empty array takes two bytes and is written even under a smaller limit, so the size
        // can be held against the limit only from 2 upwards.
        if (c.limit && *c.limit >= 2) {
            EXPECT_LE(size(result.json), *c.limit);
        }
    }
}

TEST(BlockerEntryEncoder, StopsAtTheFirstEntryThatDoesNotFit)
{
    // A later, shorter entry that would still fit is not written: the output
    // is always a prefix of the input.
    const std::vector<BlockerEntry> entries = { block("a"), block(std::string(100, 'x')), block("c") };
    const std::string first = R"({"trigger":{"url-filter":"a"},"action":{"type":"block"}})";
    // Room for exactly two short entries: 2 * 56 + 3 = 115 bytes. "a" and "c" together would fit,
    // so a writer that skipped the long middle entry would return 2 here instead of 1.
    BlockerEntryEncoder::Result result = BlockerEntryEncoder().encode(entries, static_cast<std::int64_t>(2 * first.size() + 3));
    EXPECT_EQ(result.json, "[" + first + "]");
    EXPECT_EQ(result.count, 1);
}

TEST(BlockerEntryEncoder, LongListsAreWrittenWholeOrCutAtTheLastFittingEntry)
{
    // Past a few hundred entries the buffer is reserved from a sample; the
    // text must not depend on that.
    std::vector<BlockerEntry> entries;
    std::string expected = "[";
    // ends[i] counts the opening bracket and the commas up to and including entry i, so a finished
    // array that stops there is one byte longer.
    std::vector<std::size_t> ends; // text length after each entry, without "]"
    for (int i = 0; i < 3000; ++i) {
        // Filter lengths vary with i, so a size worked out from a sample of the entries is only an
        // estimate for the whole list.
        BlockerEntry e = entry(std::string(static_cast<std::size_t>(i % 97), 'u') + std::to_string(i), i % 3 ? EntryActionType::block : EntryActionType::cssDisplayNone);
        // Each quote takes two bytes once escaped, which moves the real size further from an
        // estimate that does not count escapes. Where i is also a multiple of 211 the selector is
        // present but empty.
        if (i % 3 == 0)
            e.action.selector = std::string(static_cast<std::size_t>(i % 211), '"');
        // The list is present but empty where i is also a multiple of 7, at 35 for example.
        if (i % 5 == 0)
            e.trigger.ifDomain = std::vector<std::string>(static_cast<std::size_t>(i % 7), "d.com");
        if (i > 0)
            expected += ',';
        expected += encodeOne(e);
        ends.push_back(expected.size());
        entries.push_back(std::move(e));
    }

    BlockerEntryEncoder::Result whole = BlockerEntryEncoder().encode(entries);
    EXPECT_EQ(whole.json, expected + "]");
    EXPECT_EQ(whole.count, 3000);

    // Entry 2500 would end exactly at the limit, but the closing bracket needs one byte more.
    // Entries 0 to 2499 remain, hence a count of 2500.
    const std::int64_t limit = static_cast<std::int64_t>(ends[2500]); // entry 2500 misses by one byte
    BlockerEntryEncoder::Result cut = BlockerEntryEncoder().encode(entries, limit);
    EXPECT_EQ(cut.count, 2500);
    EXPECT_EQ(cut.json, expected.substr(0, ends[2499]) + "]");
}

TEST(BlockerEntryEncoder, EmptyListIsEmptyArray)
{
    // Both must give "[]": the brackets are written even when the limit is 0.
    for (std::optional<std::int64_t> limit : { std::optional<std::int64_t>(), std::optional<std::int64_t>(0) }) {
        SCOPED_TRACE(limit ? "limit 0" : "no limit");
        BlockerEntryEncoder::Result result = BlockerEntryEncoder().encode({}, limit);
        EXPECT_EQ(result.json, "[]");
        EXPECT_EQ(result.count, 0);
    }
}

// The limit is the exact size of "[a,b]", 56 + 56 + 3 = 115 bytes, so the second list is cut after
// its first entry.
TEST(BlockerEntryEncoder, WriterContinuesAcrossListsAndStaysFullAfterTheLimit)
{
    const std::vector<BlockerEntry> first = { block("a") };
    const std::vector<BlockerEntry> second = { block("b"), block("c") };
    const std::string a = R"({"trigger":{"url-filter":"a"},"action":{"type":"block"}})";
    const std::string b = R"({"trigger":{"url-filter":"b"},"action":{"type":"block"}})";

    BlockerEntryEncoder::Writer writer(static_cast<std::int64_t>(a.size() + b.size() + 3), 0);
    EXPECT_TRUE(writer.append(first[0]));
    EXPECT_TRUE(writer.append(second[0]));
    EXPECT_FALSE(writer.append(second[1]));
    EXPECT_TRUE(writer.isFull());
    // A refused entry leaves the writer full, so this call fails as well and the count stays at 2.
    EXPECT_FALSE(writer.append(block("")));
    EXPECT_EQ(writer.count(), 2);
    // finish() can only be called on an rvalue, hence the move; the writer is not to be used after
    // it.
    BlockerEntryEncoder::Result result = std::move(writer).finish();
    EXPECT_EQ(result.json, "[" + a + "," + b + "]");
    EXPECT_EQ(result.count, 2);
}

// No value here needs escaping and the lists stay far below 256 entries, the conditions under
// which the estimate is exact. Any new key or separator in the encoder must be counted in
// estimatedSize too, or this fails.
TEST(BlockerEntryEncoder, EstimatedSizeIsExactWithoutEscapes)
{
    BlockerEntry full = entry("^https?://", EntryActionType::cssDisplayNone);
    full.trigger.ifDomain = std::vector<std::string> { "*a.com", "b.org" };
    // Present but empty, so the estimate has to count the key and the bare brackets.
    full.trigger.unlessDomain = std::vector<std::string> {};
    full.trigger.shortcut = "x";
    full.trigger.regex = "y";
    full.trigger.loadType = std::vector<std::string> { "third-party" };
    full.trigger.resourceType = std::vector<std::string> { "image", "font", "media" };
    full.trigger.loadContext = std::vector<std::string> { "top-frame" };
    full.action.selector = ".ad";
    full.action.css = "a{}";
    full.action.script = "s()";
    full.action.scriptlet = "n";
    full.action.scriptletParam = "{}";
    BlockerEntry caseSensitive = block("a");
    // Both values are covered because "true" and "false" differ by one byte in the output.
    caseSensitive.trigger.caseSensitive = true;
    BlockerEntry caseInsensitive = block("a");
    caseInsensitive.trigger.caseSensitive = false;

    const std::vector<std::vector<BlockerEntry>> lists = {
        {},
        { block(".*") },
        { full },
        { caseSensitive, caseInsensitive, full, block("z") },
    };
    for (const std::vector<BlockerEntry>& list : lists) {
        SCOPED_TRACE(list.size());
        // The estimate includes the array brackets, so an empty list gives 2.
        EXPECT_EQ(BlockerEntryEncoder::estimatedSize(list), BlockerEntryEncoder().encode(list).json.size());
    }
}

// Each entry is encoded twice, once in full and once with stems held back; expanding the second
// text must give the first. With the first set, "*site." stands for "*site.com", "*site.co.uk" and
// "*site.org".
TEST(BlockerEntryEncoder, HeldWildcardsExpandToTheFullText)
{
    // HeldWildcards keeps a pointer and Expansion a reference to the set in use, so a set must
    // outlive both.
    static const DomainList::Suffixes suffixes(std::vector<std::string_view> { "com", "co.uk", "org" });
    static const DomainList::Suffixes otherSuffixes(std::vector<std::string_view> { "net", "io" });
    // The second suffix has 21 characters and cannot fit a 16-byte padded tail, so expansion with
    // this set has to work from the unpadded tails.
    static const DomainList::Suffixes longSuffixes(std::vector<std::string_view> { "com", "a-long-suffix.example" });
    // Builds a list in the given order. An item with a suffix set is added as a wildcard stem,
    // ending in its dot; one with a null pointer is added as a plain domain.
    auto domains = [](std::vector<std::pair<std::string_view, const DomainList::Suffixes*>> items) {
        DomainList list;
        for (auto [item, itemSuffixes] : items) {
            if (itemSuffixes)
                list.pushWildcard(item, *itemSuffixes);
            else
                list.push_back(item);
        }
        return list;
    };
    struct Case {
        const char* name;
        DomainList ifDomain;
        std::optional<DomainList> unlessDomain;
        bool held; // whether the text holds stems back
    };
    Case cases[] = {
        { "plain domains", domains({ { "*a.org", nullptr } }), std::nullopt, false },
        { "one wildcard", domains({ { "*site.", &suffixes } }), std::nullopt, true },
        { "between domains", domains({ { "*a.org", nullptr }, { "*site.", &suffixes }, { "*b.org", nullptr } }), std::nullopt, true },
        { "two wildcards", domains({ { "*x.", &suffixes }, { "*y.", &suffixes } }), std::nullopt, true },
        { "in unless-domain", DomainList(), domains({ { "*site.", &suffixes } }), true },
        { "needing escapes", domains({ { "*q\"uote.", &suffixes } }), std::nullopt, false },
        { "a long stem", domains({ { "*a-very-long-site-name.", &suffixes } }), std::nullopt, true },
        { "a long suffix", domains({ { "*site.", &longSuffixes }, { "*a-very-long-site-name.", &longSuffixes } }), std::nullopt, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockerEntry scriptlet = entry(".*", EntryActionType::scriptlet);
        scriptlet.action.scriptlet = "ubo-set";
        // Assigning an empty list would make the key present with [], so the field is left unset
        // when the case has no if-domain.
        if (!c.ifDomain.empty())
            scriptlet.trigger.ifDomain = c.ifDomain;
        scriptlet.trigger.unlessDomain = c.unlessDomain;
        const std::string full = encodeOne(scriptlet);

        // Fresh for each case: `growth` adds up over calls and `suffixes` stays with the first set
        // held, so reuse would carry one case into the next.
        BlockerEntryEncoder::HeldWildcards held;
        std::string text;
        BlockerEntryEncoder::appendEntry(text, scriptlet, held);
        EXPECT_EQ(held.suffixes != nullptr, c.held);
        // `growth` must be exact, since it tells the size of the expanded text before the
        // expansion is done. When nothing is held it has to be 0.
        EXPECT_EQ(text.size() + held.growth, full.size());
        // Starting with some text shows that append() adds to the output and does not replace it.
        std::string expanded = "before";
        // With nothing held the pointer is null and must not be dereferenced. Any set will do
        // then, as the text has no stems to expand.
        BlockerEntryEncoder::Expansion(held.suffixes ? *held.suffixes : suffixes).append(expanded, text);
        EXPECT_EQ(expanded, "before" + full);
        if (c.held) {
            EXPECT_LT(text.size(), full.size());
        }
    }

    // A list of other suffixes than those already held is written in full.
    BlockerEntry other = entry(".*", EntryActionType::scriptlet);
    other.trigger.ifDomain = domains({ { "*z.", &otherSuffixes } });
    // Starts as if a list with `suffixes` had already been held. One text is expanded with one
    // set, so a stem from another set held here would later get the wrong domains.
    BlockerEntryEncoder::HeldWildcards held { &suffixes };
    std::string text;
    BlockerEntryEncoder::appendEntry(text, other, held);
    EXPECT_EQ(held.suffixes, &suffixes);
    EXPECT_EQ(held.growth, 0u);
    // Equal to the plain encoding, so the list was written out domain by domain and needs no
    // expansion.
    EXPECT_EQ(text, encodeOne(other));
}

} // namespace
} // namespace velmora
