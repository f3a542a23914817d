/*
 * Holds the scanners to two standards: expected answers written out by hand, and the answers RE2
 * gives for the same text. The character-class strings are pasted into patterns, `compiled` turns
 * each pattern into one cached RE2 object, and the `regex...` functions bring RE2's result into
 * the same type as the scanner's, so that a test can compare the two directly. `forEachText`
 * supplies the exhaustive inputs, building every short text from a small alphabet. Positions and
 * lengths are counted in bytes throughout, not in characters.
 */
#include "ContentBlockerConverter/ForeignSyntax/SyntaxScan.h"

#include <functional>
#include <map>
#include <memory>
#include <re2/re2.h>
#include <string>
#include <unicode/utf8.h>

#include <gtest/gtest.h>

// Each scanner is checked against the RE2 form of the expression it replaces:
// on hand-picked texts, and on every text up to a few characters long over an
// alphabet of the characters that steer the expression.
namespace velmora::SyntaxScan {
namespace {

// Only the inside of a bracket expression, so that the class and its negation below come from one
// list. It must stay above them: globals of one source file are initialised in the order of their
// definitions.
const std::string kSpaceSet = R"(\t-\r \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})";
const std::string kSpace = "[" + kSpaceSet + "]";
const std::string kNonSpace = "[^" + kSpaceSet + "]";
const std::string kLineBreak = R"([\n\x0B\f\r\x{85}\x{2028}\x{2029}])";
// The negation of kLineBreak, written out by hand; a change to one needs the same change in the
// other. RE2's own "." would not do, since by default it leaves out only the line feed.
const std::string kDot = R"([^\n\x0B\f\r\x{85}\x{2028}\x{2029}])";

// The reference stays valid for the rest of the run: entries are never erased, and each RE2 object
// lives on the heap, apart from the map node that owns it.
const RE2& compiled(const std::string& pattern)
{
    // One per pattern; the tests build only a handful.
    static std::map<std::string, std::unique_ptr<RE2>> cache;
    // Looking up a new pattern inserts a null pointer, so null means "not compiled yet"; the
    // reference lets the assignment below fill the map entry itself.
    auto& slot = cache[pattern];
    if (!slot) {
        RE2::Options options;
        options.set_case_sensitive(false);
        slot = std::make_unique<RE2>(pattern, options);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // stand in a function that returns one.
        EXPECT_TRUE(slot->ok()) << slot->error();
    }
    return *slot;
}

const RE2& scriptletMarkerRegex() { return compiled(R"(#@?#\+js)"); }
// The quoted forms must come before the plain run, as RE2 prefers the earlier alternative at the
// same start. With the plain run first, "'ad text'" would split into "'ad" and "text'".
const RE2& snippetTokenRegex() { return compiled("'" + kDot + "*?'|\"" + kDot + "*?\"|" + kNonSpace + "+"); }
// "$" means the end of the whole text here, not the end of a line, so a trailing line break has to
// be consumed by the white space class before it.
const RE2& cssInjectionRegex() { return compiled(R"(#@?\$#)" + kDot + R"(+?)" + kSpace + R"(*\{)" + kDot + R"(*\})" + kSpace + "*$"); }

std::optional<Match> regexScriptletMarker(std::string_view text)
{
    // Submatch 0 is the whole match and points into `text`, so subtracting the data pointers gives
    // the byte offset: 11 for "example.org##+js(nobab)".
    re2::StringPiece match;
    if (!scriptletMarkerRegex().Match(text, 0, text.size(), RE2::UNANCHORED, &match, 1))
        return std::nullopt;
    return Match { static_cast<std::size_t>(match.data() - text.data()), match.size() };
}

// Each search resumes where the last match ended. In "'a'b'" the first match covers bytes 0 to 2,
// and the next starts at 3 and gives "b'".
std::vector<std::string_view> regexSnippetTokens(std::string_view text)
{
    std::vector<std::string_view> tokens;
    std::size_t position = 0;
    re2::StringPiece match;
    while (position <= text.size() && snippetTokenRegex().Match(text, position, text.size(), RE2::UNANCHORED, &match, 1)) {
        std::size_t end = static_cast<std::size_t>(match.data() - text.data()) + match.size();
        if (!match.empty())
            tokens.emplace_back(match.data(), match.size());
        // An empty match would leave the position unchanged and the loop would never end, so it is
        // stepped over by one byte.
        position = match.empty() ? end + 1 : end;
    }
    return tokens;
}

bool regexCssInjection(std::string_view text) { return RE2::PartialMatch(text, cssInjectionRegex()); }

// The ICU macro checks neither the buffer nor the code point: U8_MAX_LENGTH bytes are enough for
// any one, and the caller must leave out surrogates.
std::string encode(char32_t c)
{
    char buffer[U8_MAX_LENGTH];
    std::size_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(c));
    return std::string(buffer, length);
}

// Calls `check` with every concatenation of up to `maxLength` symbols.
void forEachText(const std::vector<std::string>& alphabet, std::size_t maxLength, const std::function<void(const std::string&)>& check)
{
    // Works as an odometer: each digit is an index into the alphabet, and the first one turns
    // fastest. For the symbols a and b and length 2 the order is "aa", "ba", "ab", "bb". The
    // alphabet must not be empty unless `maxLength` is 0.
    std::vector<std::size_t> digits;
    for (std::size_t length = 0; length <= maxLength; ++length) {
        digits.assign(length, 0);
        while (true) {
            std::string text;
            for (std::size_t d : digits)
                text += alphabet[d];
            check(text);
            // Digits that reach the alphabet's size go back to 0 and carry into the next. Once the
            // carry runs past the last digit, the length is done; for length 0 that is at once, so
            // the empty text is checked exactly once.
            std::size_t i = 0;
            while (i < length && ++digits[i] == alphabet.size())
                digits[i++] = 0;
            if (i == length)
                break;
        }
    }
}

// Match has no equality operator, so the optionals cannot be compared directly.
bool sameMatch(const std::optional<Match>& a, const std::optional<Match>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->position == b->position && a->length == b->length);
}

TEST(SyntaxScanTest, CharacterClassesFollowUnicode)
{
    const RE2& space = compiled(kSpace);
    const RE2& lineBreak = compiled(kLineBreak);
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates have no well-formed UTF-8 encoding, so there is no text to give RE2.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string text = encode(c);
        ASSERT_EQ(isWhiteSpace(c), RE2::FullMatch(text, space)) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(isLineBreak(c), RE2::FullMatch(text, lineBreak)) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(SyntaxScanTest, ScriptletMarker)
{
    struct Case {
        std::string_view text;
        std::optional<Match> expected;
    };
    const std::vector<Case> cases = {
        { "example.org##+js(nobab)", Match { 11, 5 } },
        { "example.org#@#+js(nobab)", Match { 11, 6 } },
        { "##+JS", Match { 0, 5 } },
        { "#@#+jS", Match { 0, 6 } },
        // Case folding maps U+017F (long s) to "s".
        { "##+j\xC5\xBF", Match { 0, 6 } },
        { "###+js", Match { 1, 5 } },
        { "#@@#+js", std::nullopt },
        { "#@#+j", std::nullopt },
        { "##js", std::nullopt },
        { "#+js", std::nullopt },
        { "", std::nullopt },
        { "a#@#+js##+js", Match { 1, 6 } },
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        auto found = findScriptletMarker(text);
        EXPECT_TRUE(sameMatch(found, expected));
        EXPECT_TRUE(sameMatch(found, regexScriptletMarker(text)));
    }
}

TEST(SyntaxScanTest, ScriptletMarkerMatchesItsExpressionOnAllShortTexts)
{
    // Six symbols are just enough for the longer marker, "#@#+js". The long s is one symbol but
    // two bytes, and "x" stands for a character with no role. A failed ASSERT leaves only the
    // lambda, so the remaining texts are still checked.
    forEachText({ "#", "@", "+", "j", "J", "s", "\xC5\xBF", "x" }, 6, [](const std::string& text) {
        ASSERT_TRUE(sameMatch(findScriptletMarker(text), regexScriptletMarker(text))) << text;
    });
}

TEST(SyntaxScanTest, SnippetTokens)
{
    using Tokens = std::vector<std::string_view>;
    struct Case {
        std::string_view text;
        Tokens expected;
    };
    const std::vector<Case> cases = {
        { "log", { "log" } },
        { "abort-on-property-read ads", { "abort-on-property-read", "ads" } },
        { "  a   b  ", { "a", "b" } },
        { "", {} },
        { "   ", {} },
        { "hide 'ad text' div", { "hide", "'ad text'", "div" } },
        { R"(x "a 'b" c)", { "x", R"("a 'b")", "c" } },
        // Shortest run: the nearest closing quote ends it.
        { "'a' 'b'", { "'a'", "'b'" } },
        { "'a'b'", { "'a'", "b'" } },
        { "''", { "''" } },
        // A quote inside a run does not start a quoted run.
        { "ab'c d'", { "ab'c", "d'" } },
        // No closing quote on the line: an ordinary run.
        { "'a b", { "'a", "b" } },
        { "'a\nb'", { "'a", "b'" } },
        { "'a\xE2\x80\xA8" "b'", { "'a", "b'" } },
        // Unicode white space separates; a no-break space inside quotes does not.
        { "a\xC2\xA0" "b", { "a", "b" } },
        { "'a\xC2\xA0" "b'", { "'a\xC2\xA0" "b'" } },
        { "a\xE3\x80\x80" "b\tc", { "a", "b", "c" } },
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(snippetTokens(text), expected);
        EXPECT_EQ(snippetTokens(text), regexSnippetTokens(text));
    }
}

TEST(SyntaxScanTest, SnippetTokensMatchTheirExpressionOnAllShortTexts)
{
    // The no-break space separates tokens but may stand inside quotes, U+2028 separates them and
    // also breaks a quoted run, and the accented letter is a multi-byte character that does
    // neither.
    forEachText({ "'", "\"", " ", "a", "\n", "\xC2\xA0", "\xE2\x80\xA8", "\xC3\xA9" }, 6, [](const std::string& text) {
        ASSERT_EQ(snippetTokens(text), regexSnippetTokens(text)) << text;
    });
}

TEST(SyntaxScanTest, CssInjectionShape)
{
    struct Case {
        std::string_view text;
        bool expected;
    };
    // The last case ends in U+200B, which is not in the White_Space set, so the "}" is not the
    // last character that counts.
    const std::vector<Case> cases = {
        { "#$#.ad { display: none }", true },
        { "#@$#.ad { display: none }", true },
        { "#$#.ad{display:none}", true },
        { "#$#.ad {}", true },
        { "#$#.ad { color: red }  \t", true },
        { "#$#a{b}\n", true },
        // At least one character before the "{".
        { "#$#{x}", false },
        { "#$#a{x}", true },
        { "#$#log", false },
        { "#$#log {x", false },
        { "#$#a { b } c", false },
        { "#$#a}", false },
        { "#$#", false },
        { "", false },
        // Line breaks: allowed only as white space before the "{" and at the end.
        { "#$#a\n{b}", true },
        { "#$#a \n {b}", true },
        { "#$#\na{b}", false },
        { "#$#a\nb{c}", false },
        { "#$#a{b\nc}", false },
        { "#$#a\r\n{b}\r\n", true },
        { "#$#a\xE2\x80\xA8{b}", true },
        { "#$#a{b\xE2\x80\xA8}", false },
        // A later marker can start the match.
        { "#$#\n#$#a{b}", true },
        { "x#@$#a{b}", true },
        { "#@#a{b}", false },
        { "#$?#a{b}", false },
        // Unicode white space after the "}".
        { "#$#a{b}\xE3\x80\x80\xC2\xA0", true },
        { "#$#a{b}\xE2\x80\x8B", false },
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(isCssInjectionShape(text), expected);
        EXPECT_EQ(isCssInjectionShape(text), regexCssInjection(text));
    }
}

TEST(SyntaxScanTest, CssInjectionShapeMatchesItsExpressionOnAllShortTexts)
{
    // The shortest match, "#$#a{}", already uses all six symbols, so this pass covers little
    // beyond the marker itself. The second pass supplies the marker and spends its six symbols on
    // what follows, with a whole marker among them to try a later start.
    forEachText({ "#", "$", "@", "{", "}", " ", "\n", "a" }, 6, [](const std::string& text) {
        ASSERT_EQ(isCssInjectionShape(text), regexCssInjection(text)) << text;
    });
    // Texts that start with a marker, as the converter passes them.
    forEachText({ "{", "}", " ", "\n", "a", "\xC2\xA0", "\xE2\x80\xA8", "#$#" }, 6, [](const std::string& tail) {
        std::string text = "#$#" + tail;
        ASSERT_EQ(isCssInjectionShape(text), regexCssInjection(text)) << text;
    });
}

} // namespace
} // namespace velmora::SyntaxScan
