/*
 * Pins the text, JSON escaping and Punycode helpers to exact results, with no state shared between
 * tests. Many inputs are spelled as byte or code point escapes, so that invalid sequences and
 * invisible characters can be seen in the source. Other literals hold the letters themselves, so
 * the compiler must read and store them as UTF-8.
 */
#include "ContentBlockerConverter/Support/JsonText.h"
#include "ContentBlockerConverter/Support/Punycode.h"
#include "ContentBlockerConverter/Support/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(Text, SanitizeReplacesEachIllFormedSubpart)
{
    EXPECT_EQ(text::sanitizeUtf8("plain"), "plain");
    EXPECT_EQ(text::sanitizeUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
    EXPECT_EQ(text::sanitizeUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // A truncated three-byte sequence is one maximal subpart: one replacement.
    EXPECT_EQ(text::sanitizeUtf8("a\xE2\x82"), "a\xEF\xBF\xBD");
    // Overlong encodings and surrogates are ill-formed.
    EXPECT_FALSE(text::isValidUtf8("\xC0\xAF"));
    // These bytes would decode to U+D800, a surrogate.
    EXPECT_FALSE(text::isValidUtf8("\xED\xA0\x80"));
    // The length is given because a NUL would otherwise end the string; NUL itself is valid UTF-8.
    EXPECT_TRUE(text::isValidUtf8(std::string("\0x", 2)));
}

TEST(Text, SplitLinesKeepsEveryLineAndCarriageReturns)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(text::splitLines(""), Lines { "" });
    // A newline at the end opens one more, empty line.
    EXPECT_EQ(text::splitLines("a\n"), (Lines { "a", "" }));
    EXPECT_EQ(text::splitLines("a\r\n\nb"), (Lines { "a\r", "", "b" }));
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
    // The bytes match, but offset 2 falls inside the CR LF pair.
    EXPECT_FALSE(text::hasCharacterSuffix("a\r\n", "\n"));
    EXPECT_EQ(text::lastCharacterStart("ab)"), 2u);
    // The accent fills bytes 2 and 3 and joins the bracket, so the last character starts at 1.
    EXPECT_EQ(text::lastCharacterStart("a)\u0301"), 1u);
    EXPECT_EQ(text::lastCharacterStart(""), 0u);
    // Four code points make two characters: the letter with its accent, and the thumb with its
    // skin tone.
    EXPECT_EQ(text::characterCount("e\u0301\U0001F44D\U0001F3FD"), 2u);
    EXPECT_EQ(text::scalarCount("e\u0301"), 2u);
    EXPECT_EQ(text::toLower("ÄBC"), "äbc");
    EXPECT_TRUE(text::isWhitespaceExceptNewline(U'\u00A0'));
    EXPECT_FALSE(text::isWhitespaceExceptNewline(U'\n'));
    // U+2028 is Unicode whitespace, but it counts as a line break here.
    EXPECT_FALSE(text::isWhitespaceExceptNewline(U'\u2028'));
}

TEST(JsonText, EscapesControlBytesQuoteAndBackslashOnly)
{
    EXPECT_EQ(json::escaped("a\"b\\c/d"), "a\\\"b\\\\c/d");
    EXPECT_EQ(json::escaped("\b\t\n\f\r"), "\\b\\t\\n\\f\\r");
    // The length keeps the leading NUL. DEL (0x7F) lies outside the control range that JSON
    // requires to be escaped, so it stays as it is.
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
        // With the three bytes appended below, a value is 43 bytes long: two blocks of sixteen and
        // a tail of 11. The escape visits both blocks and the tail.
        for (std::size_t position = 0; position < 40; ++position) {
            SCOPED_TRACE(testing::Message() << "byte " << int(c.byte) << " at " << position);
            std::string value(40, 'a');
            value[position] = c.byte;
            value.append("/\xC3\xA9"); // copied unchanged
            // Text put in first shows that the call appends and does not overwrite.
            std::string out = "[";
            json::appendEscaped(out, value);
            std::string expected = "[";
            expected.append(position, 'a').append(c.escape).append(39 - position, 'a').append("/\xC3\xA9");
            EXPECT_EQ(out, expected);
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
            // The remainder wraps the later escapes round to the front: for position 68 they land
            // at 1 and 3.
            value[(position + 3) % 70] = '\\';
            value[(position + 5) % 70] = c.byte;
            std::string expected;
            // Built one byte at a time, so the expected text does not depend on any block size.
            for (char byte : value)
                expected.append(escapeOf(byte));
            EXPECT_EQ(json::escaped(value), expected);
        }
    }
    // Two full blocks and one byte over, with every byte doubled in length.
    EXPECT_EQ(json::escaped(std::string(33, '"')), [] {
        std::string all;
        for (int i = 0; i < 33; ++i)
            all.append("\\\"");
        return all;
    }());
}

TEST(Punycode, EncodesOnlyNonAsciiLabels)
{
    EXPECT_EQ(domainToAscii("example.org"), "example.org");
    // Each label is encoded by itself and the dot stays.
    EXPECT_EQ(domainToAscii("пример.рф"), "xn--e1afmkfd.xn--p1ai");
    // The capital is lowered as well, and the ASCII label is left alone.
    EXPECT_EQ(domainToAscii("Bücher.example"), "xn--bcher-kva.example");
    EXPECT_EQ(domainToAscii("MÜNCHEN.de"), "xn--mnchen-3ya.de");
}

} // namespace
} // namespace velmora
