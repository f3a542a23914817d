#include "ContentBlockerConverter/CosmeticRules/CssSafety.h"

#include <array>
#include <string>

namespace velmora {
namespace {

// The bytes a selector check acts on; a selector without any of them (most
// of them) is safe at once.
constexpr std::string_view kSelectorBytes = "{};/\"'\\()[]";

constexpr auto kLoadingFunctions = std::to_array<std::string_view>({
    "url(", "src(", "image(", "image-set(", "cross-fade(", "element(", "expression(",
});

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Where a scan of CSS text stopped, and why.
struct Scan {
    std::size_t end = 0;                  // the first byte not scanned
    std::optional<SyntaxErrorCode> error; // set when the text is unsafe
};

// Reads `text` from `from` as CSS tokens do: strings (with their escapes),
// escapes, and blocks opened by "(", "[" or "{" closed by their own closer.
// At the outermost level "{" and "}" are refused unless `stopAtBrace` (then
// the scan stops at an outermost "{"), and so is ";" unless `semicolons`.
// Comments are refused everywhere; a string, block or escape left open at
// the end too.
Scan scanCss(std::string_view text, std::size_t from, SyntaxErrorCode failure, bool stopAtBrace, bool semicolons)
{
    std::string open; // the closers expected, innermost last
    std::size_t i = from;
    while (i < text.size()) {
        const char c = text[i];
        switch (c) {
        case '"':
        case '\'': {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != c) {
                if (text[j] == '\\')
                    ++j; // the escaped byte, a quote among them
                ++j;
            }
            if (j >= text.size())
                return { i, failure }; // never closed: it would run into the next rule
            i = j + 1;
            continue;
        }
        case '\\':
            if (i + 1 >= text.size())
                return { i, failure };
            i += 2;
            continue;
        case '/':
            if (i + 1 < text.size() && text[i + 1] == '*')
                return { i, failure };
            break;
        case '(':
            open.push_back(')');
            break;
        case '[':
            open.push_back(']');
            break;
        case '{':
            if (open.empty()) {
                if (stopAtBrace)
                    return { i, std::nullopt };
                return { i, failure };
            }
            open.push_back('}');
            break;
        case ')':
        case ']':
        case '}':
            if (!open.empty() && open.back() == c)
                open.pop_back();
            else if (open.empty() && c == '}')
                return { i, failure };
            // Any other closer is a plain token, inside a block or not.
            break;
        case ';':
            if (open.empty() && !semicolons)
                return { i, failure };
            break;
        default:
            break;
        }
        ++i;
    }
    if (!open.empty())
        return { i, failure };
    return { i, std::nullopt };
}

bool holdsLoadingFunction(std::string_view text)
{
    std::string lower(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        lower[i] = asciiLower(text[i]);
    for (std::string_view function : kLoadingFunctions)
        if (lower.find(function) != std::string::npos)
            return true;
    return false;
}

} // namespace

std::optional<SyntaxErrorCode> CheckedCss::selector(std::string_view content)
{
    if (content.find_first_of(kSelectorBytes) == std::string_view::npos)
        return std::nullopt;
    return scanCss(content, 0, SyntaxErrorCode::forbiddenSelector, /*stopAtBrace*/ false, /*semicolons*/ false).error;
}

std::optional<SyntaxErrorCode> CheckedCss::injection(std::string_view content)
{
    // Nothing in it may load a resource, the selector included.
    if (holdsLoadingFunction(content))
        return SyntaxErrorCode::forbiddenStyle;
    const Scan selectorPart = scanCss(content, 0, SyntaxErrorCode::forbiddenSelector, /*stopAtBrace*/ true, /*semicolons*/ false);
    if (selectorPart.error)
        return selectorPart.error;
    if (selectorPart.end >= content.size())
        return std::nullopt; // no declarations: nothing to inject
    // The declarations run to the last "}", which ends the content.
    std::size_t last = content.find_last_not_of(" \t");
    if (content[last] != '}' || last == selectorPart.end)
        return SyntaxErrorCode::forbiddenStyle;
    const std::string_view declarations = content.substr(selectorPart.end + 1, last - selectorPart.end - 1);
    if (declarations.find_first_of("{}@\\") != std::string_view::npos)
        return SyntaxErrorCode::forbiddenStyle;
    if (scanCss(declarations, 0, SyntaxErrorCode::forbiddenStyle, /*stopAtBrace*/ false, /*semicolons*/ true).error)
        return SyntaxErrorCode::forbiddenStyle;
    return std::nullopt;
}

} // namespace velmora
