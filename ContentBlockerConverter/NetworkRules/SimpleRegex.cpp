#include "ContentBlockerConverter/NetworkRules/SimpleRegex.h"

namespace velmora::SimpleRegex {
namespace {

// Scheme, "://" and at most one subdomain level in front of the host name.
constexpr std::string_view kHostStart = "^[htpsw]+:\\/\\/([a-z0-9-]+\\.)?";
// A separator character, or (at the end of the pattern) a separator
// followed by anything, or the end of the URL.
constexpr std::string_view kSeparatorAtEnd = "([\\/:&\\?].*)?$";
constexpr std::string_view kSeparator = "[/:&?]?";
constexpr std::string_view kAnyText = ".*";

bool isSpecialCharacter(char c)
{
    switch (c) {
    case '$':
    case '(':
    case ')':
    case '+':
    case '.':
    case '/':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

} // namespace

ParseResult<std::string> createRegexText(std::string_view pattern)
{
    if (pattern.empty() || pattern == "||" || pattern == "|" || pattern == "*")
        return std::string(kAnyText);

    std::string regex;
    // Most patterns are plain host names and paths: escaping roughly doubles
    // the dots and slashes, and the anchors add a fixed amount.
    regex.reserve(pattern.size() + pattern.size() / 2 + kHostStart.size() + kSeparatorAtEnd.size());

    const std::size_t last = pattern.size() - 1;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        switch (c) {
        case '|':
            if (i == 0) {
                if (pattern.size() > 1 && pattern[1] == '|') {
                    regex.append(kHostStart);
                    ++i;
                } else {
                    regex.push_back('^');
                }
            } else if (i == last) {
                regex.push_back('$');
            } else {
                regex.append("\\|");
            }
            break;
        case '*':
            regex.append(kAnyText);
            break;
        case '^':
            regex.append(i == last ? kSeparatorAtEnd : kSeparator);
            break;
        default:
            if (static_cast<unsigned char>(c) >= 0x80)
                return syntaxError(SyntaxErrorCode::nonAsciiPattern);
            if (isSpecialCharacter(c))
                regex.push_back('\\');
            regex.push_back(c);
            break;
        }
    }
    return regex;
}

} // namespace velmora::SimpleRegex
