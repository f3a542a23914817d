#include "Text/JsonText.h"
#include "Text/Text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/mman.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(Text, SanitizeReplacesEachIllFormedSubpart)
{
    EXPECT_EQ(text::sanitizeUtf8("plain"), "plain");
    EXPECT_EQ(text::sanitizeUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(text::sanitizeUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // A truncated three-byte sequence is one maximal subpart: one replacement.
    EXPECT_EQ(text::sanitizeUtf8("a\xE2\x82"), "a\xEF\xBF\xBD");
    // Overlong encodings and surrogates are ill-formed.
    EXPECT_FALSE(text::isValidUtf8("\xC0\xAF"));
    EXPECT_FALSE(text::isValidUtf8("\xED\xA0\x80"));
    EXPECT_TRUE(text::isValidUtf8(std::string("\0x", 2)));
}

// ASCII is skipped a word at a time and a text's last bytes as its last
// word: a sequence anywhere in a text of any length is still decoded.
TEST(Text, ValidityHoldsWhereverASequenceFallsInTheWords)
{
    for (std::size_t length = 0; length <= 24; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            SCOPED_TRACE(testing::Message() << length << " bytes, a sequence at " << at);
            const std::string before(at, 'a');
            const std::string after(length - at, 'a');
            EXPECT_TRUE(text::isValidUtf8(before + "\xC3\xA9" + after));
            EXPECT_TRUE(text::isValidUtf8(before + "\xF0\x9F\x98\x80" + after));
            EXPECT_FALSE(text::isValidUtf8(before + "\xFF" + after));
            EXPECT_FALSE(text::isValidUtf8(before + "\xC0\xAF" + after));
            EXPECT_FALSE(text::isValidUtf8(before + "\xE2\x82" + after));
            // A valid sequence in the bytes the last word reads again, a
            // bad one after it.
            EXPECT_FALSE(text::isValidUtf8(before + "\xC3\xA9" + after + "\x80"));
        }
    }
}

TEST(Text, SplitLinesKeepsEveryLineAndCarriageReturns)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(text::splitLines(""), Lines { "" });
    EXPECT_EQ(text::splitLines("a\n"), (Lines { "a", "" }));
    EXPECT_EQ(text::splitLines("a\r\n\nb"), (Lines { "a\r", "", "b" }));
    // Walking the lines gives what splitting them gives.
    for (std::string_view text : { std::string_view(), std::string_view("a"), std::string_view("a\n"), std::string_view("\n\n"),
             std::string_view("a\r\n\nb"), std::string_view("||x^\n##.y\n\n") }) {
        SCOPED_TRACE(testing::PrintToString(text));
        std::vector<std::string_view> walked;
        for (std::string_view line : text::LineViews(text))
            walked.push_back(line);
        EXPECT_EQ(walked, text::splitLineViews(text));
    }
}

TEST(Text, WholeTextScansAgreeWithTheStandardOnes)
{
    // Every placement of the needles, line breaks and odd bytes around the
    // 16-byte steps: at the start, across a step, in the tail the steps leave.
    const std::string_view needles[] = { "#@", "badfilter", "\\", "aa" };
    for (std::size_t size = 0; size <= 70; ++size) {
        for (std::size_t at = 0; at < size; at += 3) {
            for (std::string_view needle : needles) {
                std::string text(size, 'a');
                text.replace(at, std::min(needle.size(), size - at), needle.substr(0, size - at));
                text[(at * 7) % size] = '\n';
                SCOPED_TRACE(text);
                EXPECT_EQ(text::countLineBreaks(text), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
                for (std::size_t from : { std::size_t(0), at, at + 1, size }) {
                    SCOPED_TRACE(from);
                    EXPECT_EQ(text::findRare(text, needle, from), std::string_view(text).find(needle, from));
                }
            }
            // One byte at `at` that is, or is not, lower-case ASCII: the
            // letters' neighbours and a byte past ASCII.
            for (char odd : { 'A', 'Z', '@', '[', 'z', '\xc3' }) {
                std::string text(size, 'a');
                text[at] = odd;
                const bool expected = std::all_of(text.begin(), text.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x80 && !(c >= 'A' && c <= 'Z');
                });
                EXPECT_EQ(text::isLowerCaseAscii(text), expected) << size << " " << at << " " << int(odd);
            }
        }
    }
    // Lanes that count past what a byte holds.
    for (std::size_t size : { 4079U, 4080U, 4081U, 100000U }) {
        EXPECT_EQ(text::countLineBreaks(std::string(size, '\n')), size);
        EXPECT_EQ(text::countLineBreaks(std::string(size, '\n') + "x\n"), size + 1);
    }
    // A near miss: first and last bytes in place, the middle not.
    EXPECT_EQ(text::findRare(std::string(20, '.') + "badfiltxr badfilter", "badfilter"), 30U);
}

TEST(Text, TrimRemovesUnicodeWhitespaceAndLineBreaks)
{
    EXPECT_EQ(text::trimWhitespace("  ||a.com^\r"), "||a.com^");
    EXPECT_EQ(text::trimWhitespace("\xC2\xA0##.ad\xE2\x80\x83"), "##.ad"); // NBSP, EM SPACE
    EXPECT_EQ(text::trimWhitespace("\xE2\x80\xA8x\xC2\x85"), "x");           // LINE SEPARATOR, NEL
    EXPECT_EQ(text::trimWhitespace(" \t\n"), "");
    EXPECT_EQ(text::trimWhitespace("a b"), "a b");
    EXPECT_EQ(text::trimWhitespace("\xC3\xA9"), "\xC3\xA9");
}

TEST(Text, CharacterBoundariesFollowGraphemeClusters)
{
    EXPECT_TRUE(text::hasCharacterPrefix("@@||x", "@@||"));
    EXPECT_FALSE(text::hasCharacterPrefix("@@||\u0301x", "@@||")); // accent joins the last bar
    EXPECT_TRUE(text::hasCharacterSuffix("a^$document", "^$document"));
    EXPECT_FALSE(text::hasCharacterSuffix("a\r\n", "\n"));
    EXPECT_EQ(text::lastCharacterStart("ab)"), 2u);
    EXPECT_EQ(text::lastCharacterStart("a)\u0301"), 1u);
    EXPECT_EQ(text::lastCharacterStart(""), 0u);
    EXPECT_EQ(text::characterCount("e\u0301\U0001F44D\U0001F3FD"), 2u);
    EXPECT_EQ(text::scalarCount("e\u0301"), 2u);
    EXPECT_EQ(text::toLower("ÄBC"), "äbc");
    EXPECT_TRUE(text::isWhitespaceExceptNewline(U'\u00A0'));
    EXPECT_FALSE(text::isWhitespaceExceptNewline(U'\n'));
    EXPECT_FALSE(text::isWhitespaceExceptNewline(U'\u2028'));
}

// Zero bytes read from untouched anonymous memory cost no memory, so a
// text past 4 GiB can be looked at through a view. Reading it still takes a
// million page faults: the tests below are disabled in the unit run and run
// as "ctest -L huge" when configured with -DVELMORA_HUGE_TESTS=ON.
class LargeZeroText {
public:
    explicit LargeZeroText(std::size_t size) : size_(size)
    {
        void* data = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = data == MAP_FAILED ? nullptr : static_cast<char*>(data);
    }
    ~LargeZeroText()
    {
        if (data_)
            munmap(data_, size_);
    }
    LargeZeroText(const LargeZeroText&) = delete;
    LargeZeroText& operator=(const LargeZeroText&) = delete;

    bool mapped() const { return data_ != nullptr; }
    void write(std::size_t offset, std::string_view bytes) { std::memcpy(data_ + offset, bytes.data(), bytes.size()); }
    std::string_view view(std::size_t size) const { return std::string_view(data_, size); }

private:
    char* data_ = nullptr;
    std::size_t size_;
};

constexpr std::size_t kTwoGiB = std::size_t { 1 } << 31;
constexpr std::size_t kFourGiB = std::size_t { 1 } << 32;

TEST(Text, DISABLED_HugeValidityIsCheckedWhole)
{
    LargeZeroText text(kFourGiB + 65536);
    if (!text.mapped())
        GTEST_SKIP() << "no address space for a 4 GiB view";

    // A fault at the end of texts of 2 to 4 GiB and of more than 4 GiB.
    text.write(kTwoGiB + 100, "\xFF");
    text.write(kFourGiB + 1000, "\xC3\xA9\xE2\x82");
    EXPECT_TRUE(text::isValidUtf8(text.view(kTwoGiB + 100)));
    EXPECT_FALSE(text::isValidUtf8(text.view(kTwoGiB + 101)));
    text.write(kTwoGiB + 100, "\x7F");
    EXPECT_TRUE(text::isValidUtf8(text.view(kFourGiB + 1002)));
    EXPECT_FALSE(text::isValidUtf8(text.view(kFourGiB + 1004)));

    std::size_t offset = kFourGiB + 1000;
    EXPECT_EQ(text::decodeScalar(text.view(kFourGiB + 1004), offset), 0xE9);
    EXPECT_EQ(offset, kFourGiB + 1002);
    EXPECT_LT(text::decodeScalar(text.view(kFourGiB + 1004), offset), 0);
    EXPECT_EQ(offset, kFourGiB + 1004);
    std::size_t end = kFourGiB + 1002;
    EXPECT_EQ(text::decodeScalarBefore(text.view(kFourGiB + 1004), end), 0xE9);
    EXPECT_EQ(end, kFourGiB + 1000);
}

TEST(Text, DISABLED_HugeSanitizeReplacesPast4GiB)
{
    LargeZeroText text(kFourGiB + 65536);
    if (!text.mapped())
        GTEST_SKIP() << "no address space for a 4 GiB view";
    text.write(kFourGiB + 10, "\xC3\xA9\xFF");
    const std::string sanitized = text::sanitizeUtf8(text.view(kFourGiB + 13));
    ASSERT_EQ(sanitized.size(), kFourGiB + 15);
    EXPECT_EQ(sanitized.substr(kFourGiB + 8), std::string("\0\0\xC3\xA9\xEF\xBF\xBD", 7));
}

TEST(Text, IcuPiecesAreCutWhereNothingReachesAcross)
{
    // Clusters, CR LF, final sigma (whose lower case depends on what
    // follows, across ". " too), digits and plain ASCII.
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "e\u0301x\r\nOΔOΣ. ΣΑΣ..a 12\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7 AB/cd ";
    const std::string wholeLower = text::toLower(text);
    // Small limits leave no safe cut in a piece: it still ends at a scalar
    // boundary. From 40 bytes on every piece holds a safe cut.
    for (std::size_t limit : { 4u, 7u, 16u, 40u, 64u, 100u }) {
        SCOPED_TRACE(limit);
        const bool safe = limit >= 40;
        std::string lower;
        std::size_t pieces = 0;
        for (std::size_t start = 0; start < text.size(); ++pieces) {
            const std::size_t end = text::icuPieceEnd(text, start, limit);
            ASSERT_GT(end, start);
            ASSERT_LE(end - start, limit);
            if (end < text.size()) {
                EXPECT_NE(static_cast<unsigned char>(text[end]) & 0xC0, 0x80) << "cut inside a scalar at " << end;
                if (safe) {
                    EXPECT_TRUE(text::hasCharacterPrefix(text, std::string_view(text).substr(0, end))) << "cut inside a character at " << end;
                }
            }
            lower += text::toLower(std::string_view(text).substr(start, end - start));
            start = end;
        }
        EXPECT_GT(pieces, 1u);
        if (safe) {
            EXPECT_EQ(lower, wholeLower);
        }
    }
}

TEST(JsonText, EscapesControlBytesQuoteAndBackslashOnly)
{
    EXPECT_EQ(json::escaped("a\"b\\c/d"), "a\\\"b\\\\c/d");
    EXPECT_EQ(json::escaped("\b\t\n\f\r"), "\\b\\t\\n\\f\\r");
    EXPECT_EQ(json::escaped(std::string("\x00\x01\x0B\x1F\x7F", 5)), "\\u0000\\u0001\\u000B\\u001F\x7F");
    EXPECT_EQ(json::escaped("\xC3\xA9"), "\xC3\xA9");
}

TEST(JsonText, EscapesAtEveryPositionOfLongValues)
{
    // Long values are scanned sixteen bytes at a time: an escape must come
    // out right wherever it falls in a block, and text already in the output
    // must stay.
    struct Case {
        char byte;
        std::string_view escape;
    };
    const std::vector<Case> cases = { { '"', "\\\"" }, { '\\', "\\\\" }, { '\n', "\\n" }, { '\x01', "\\u0001" } };
    for (const Case& c : cases) {
        for (std::size_t position = 0; position < 40; ++position) {
            SCOPED_TRACE(testing::Message() << "byte " << int(c.byte) << " at " << position);
            std::string value(40, 'a');
            value[position] = c.byte;
            value.append("/\xC3\xA9"); // copied unchanged
            std::string out = "[";
            json::appendEscaped(out, value);
            std::string expected = "[";
            expected.append(position, 'a').append(c.escape).append(39 - position, 'a').append("/\xC3\xA9");
            EXPECT_EQ(out, expected);
            EXPECT_TRUE(json::needsEscape(value));
            value[position] = 'a';
            EXPECT_FALSE(json::needsEscape(value));
        }
    }
    // Several escapes in one block, in long values.
    auto escapeOf = [&](char byte) {
        for (const Case& c : cases)
            if (c.byte == byte)
                return std::string(c.escape);
        return std::string(1, byte);
    };
    for (const Case& c : cases) {
        for (std::size_t position = 0; position < 70; ++position) {
            SCOPED_TRACE(testing::Message() << "byte " << int(c.byte) << " at " << position << " and after");
            std::string value(70, 'b');
            value[position] = c.byte;
            value[(position + 3) % 70] = '\\';
            value[(position + 5) % 70] = c.byte;
            std::string expected;
            for (char byte : value)
                expected.append(escapeOf(byte));
            EXPECT_EQ(json::escaped(value), expected);
        }
    }
    EXPECT_EQ(json::escaped(std::string(33, '"')), [] {
        std::string all;
        for (int i = 0; i < 33; ++i)
            all.append("\\\"");
        return all;
    }());
}

} // namespace
} // namespace velmora
