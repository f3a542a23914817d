#include "ContentBlockerConverter/ForeignSyntax/SyntaxScan.h"

#include "Text/Text.h"

#include <cstdint>

namespace velmora::SyntaxScan {
namespace {

// Stands for an ill-formed UTF-8 sequence: not white space, not a line break,
// equal to no ASCII byte.
constexpr char32_t kIllFormed = 0xFFFFFFFF;

struct Decoded {
    char32_t codePoint;
    std::size_t next;
};

Decoded decodeAt(std::string_view text, std::size_t offset)
{
    auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80)
        return { byte, offset + 1 };
    std::size_t position = offset;
    const std::int32_t c = text::decodeScalar(text, position);
    return { c < 0 ? kIllFormed : static_cast<char32_t>(c), position };
}

// Start of the code point that ends at `end` (exclusive).
Decoded decodeBefore(std::string_view text, std::size_t end)
{
    auto byte = static_cast<unsigned char>(text[end - 1]);
    if (byte < 0x80)
        return { byte, end - 1 };
    std::size_t position = end;
    const std::int32_t c = text::decodeScalarBefore(text, position);
    return { c < 0 ? kIllFormed : static_cast<char32_t>(c), position };
}

bool isCaseInsensitiveS(std::string_view text, std::size_t offset, std::size_t& next)
{
    if (offset < text.size() && (text[offset] == 's' || text[offset] == 'S')) {
        next = offset + 1;
        return true;
    }
    // U+017F LATIN SMALL LETTER LONG S folds to "s".
    if (text.substr(offset).starts_with("\xC5\xBF")) {
        next = offset + 2;
        return true;
    }
    return false;
}

} // namespace

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpace(char32_t c)
{
    return isLineBreak(c) || text::isWhitespaceExceptNewline(c);
}

std::optional<Match> findScriptletMarker(std::string_view text)
{
    for (std::size_t i = text.find('#'); i != std::string_view::npos; i = text.find('#', i + 1)) {
        std::size_t k = i + 1;
        if (k < text.size() && text[k] == '@')
            ++k;
        if (k >= text.size() || text[k] != '#')
            continue;
        ++k;
        if (k + 2 > text.size() || text[k] != '+' || (text[k + 1] != 'j' && text[k + 1] != 'J'))
            continue;
        std::size_t end = 0;
        if (isCaseInsensitiveS(text, k + 2, end))
            return Match { i, end - i };
    }
    return std::nullopt;
}

std::vector<std::string_view> snippetTokens(std::string_view text)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        auto [c, next] = decodeAt(text, i);
        if (c == '\'' || c == '"') {
            // Shortest quoted run: the nearest closing quote before a line break.
            std::size_t j = next;
            bool closed = false;
            while (j < text.size()) {
                auto [d, after] = decodeAt(text, j);
                if (d == c) {
                    j = after;
                    closed = true;
                    break;
                }
                if (isLineBreak(d))
                    break;
                j = after;
            }
            if (closed) {
                tokens.push_back(text.substr(i, j - i));
                i = j;
                continue;
            }
        }
        if (isWhiteSpace(c)) {
            i = next;
            continue;
        }
        std::size_t j = next;
        while (j < text.size()) {
            auto [d, after] = decodeAt(text, j);
            if (isWhiteSpace(d))
                break;
            j = after;
        }
        tokens.push_back(text.substr(i, j - i));
        i = j;
    }
    return tokens;
}

bool isCssInjectionShape(std::string_view text)
{
    // "\}\s*$": the last character that is not white space must be "}".
    std::size_t end = text.size();
    while (end > 0) {
        auto [c, start] = decodeBefore(text, end);
        if (!isWhiteSpace(c))
            break;
        end = start;
    }
    if (end == 0 || text[end - 1] != '}')
        return false;
    const std::size_t close = end - 1;

    // ".*" between "{" and "}" admits no line break, so "{" must come after
    // the last line break before the "}".
    std::size_t lastBreak = std::string_view::npos;
    for (std::size_t i = 0; i < close;) {
        auto [c, next] = decodeAt(text, i);
        if (isLineBreak(c))
            lastBreak = i;
        i = next;
    }
    auto noBreakAfter = [&](std::size_t position) { return lastBreak == std::string_view::npos || lastBreak < position; };

    // Try every "#$#" and "#@$#" as the start of the match.
    for (std::size_t p = text.find('#'); p != std::string_view::npos && p < close; p = text.find('#', p + 1)) {
        std::string_view rest = text.substr(p + 1);
        std::size_t bodyStart;
        if (rest.starts_with("$#"))
            bodyStart = p + 3;
        else if (rest.starts_with("@$#"))
            bodyStart = p + 4;
        else
            continue;
        if (bodyStart >= close)
            continue;

        // ".+?\s*\{": one or more characters up to the first line break, then
        // only white space up to the "{".
        std::size_t firstBreak = close;
        for (std::size_t i = bodyStart; i < close;) {
            auto [c, next] = decodeAt(text, i);
            if (isLineBreak(c)) {
                firstBreak = i;
                break;
            }
            i = next;
        }
        if (firstBreak == close) {
            // No line break: any "{" after the first character will do.
            if (text.substr(bodyStart + 1, close - bodyStart - 1).find('{') != std::string_view::npos)
                return true;
            continue;
        }
        if (firstBreak == bodyStart)
            continue;
        std::size_t brace = firstBreak;
        while (brace < close) {
            auto [c, next] = decodeAt(text, brace);
            if (!isWhiteSpace(c))
                break;
            brace = next;
        }
        if (text[brace] == '{' && noBreakAfter(brace))
            return true;
    }
    return false;
}

} // namespace velmora::SyntaxScan
