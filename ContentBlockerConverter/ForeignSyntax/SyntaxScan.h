#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora::SyntaxScan {

// Hand-written scanners that stand in for the foreign-syntax converter's
// three case-insensitive expressions. Each one gives exactly the answer of
// its expression (the equivalent RE2 forms are spelled out below and checked
// against these scanners in the tests), without a regex engine on the path
// of a line.
//
// Character classes follow Unicode, as filter lists are UTF-8 text:
//   "\s" is a Unicode White_Space code point (isWhiteSpace), "\S" any other;
//   "."  is any code point except a line break (isLineBreak).
// In RE2 syntax:
//   \s = [\t-\r \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}]
//   .  = [^\n\x0B\f\r\x{85}\x{2028}\x{2029}]
// An ill-formed UTF-8 sequence counts as one ordinary character (neither
// white space nor a line break).

// Line feed, vertical tab, form feed, carriage return, NEL, U+2028, U+2029.
bool isLineBreak(char32_t codePoint);
// Unicode White_Space: the line breaks above plus tab, space and the
// space separators.
bool isWhiteSpace(char32_t codePoint);

struct Match {
    std::size_t position;
    std::size_t length;
};

// First match of "#@?#\+js" (case-insensitive): "##+js" or "#@#+js", where
// "j" also matches "J" and "s" also matches "S" and U+017F (long s), as
// under Unicode case folding.
std::optional<Match> findScriptletMarker(std::string_view text);

// All matches, left to right, of the snippet token expression
//   '.*?'|".*?"|\S+
// A quoted run is a quote up to the nearest same quote on the same line;
// without one, the quote starts an ordinary run of non-white-space.
std::vector<std::string_view> snippetTokens(std::string_view text);

// Whether the CSS-injection shape expression
//   #@?\$#.+?\s*\{.*\}\s*$
// matches anywhere in `text`: a "#$#" or "#@$#" marker, at least one
// character, a "{" and a "}" that is followed only by white space.
bool isCssInjectionShape(std::string_view text);

} // namespace velmora::SyntaxScan
