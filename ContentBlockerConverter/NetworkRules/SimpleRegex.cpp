#include "ContentBlockerConverter/NetworkRules/SimpleRegex.h"

#include <array>
#include <cstdint>

namespace velmora::SimpleRegex {
namespace {

// Scheme, "://" and at most one subdomain level in front of the host name.
constexpr std::string_view kHostStart = "^[htpsw]+:\\/\\/([a-z0-9-]+\\.)?";
// A separator character, or (at the end of the pattern) a separator
// followed by anything, or the end of the URL.
constexpr std::string_view kSeparatorAtEnd = "([\\/:&\\?].*)?$";
constexpr std::string_view kSeparator = "[/:&?]?";
constexpr std::string_view kAnyText = ".*";

enum class ByteClass : std::uint8_t { plain, escaped, bar, star, caret, nonAscii };

// How each byte translates; built at compile time so the loop below only
// looks bytes up and copies runs of plain ones.
constexpr std::array<ByteClass, 256> kByteClasses = [] {
    std::array<ByteClass, 256> classes {};
    for (std::size_t c = 0x80; c < 256; ++c)
        classes[c] = ByteClass::nonAscii;
    for (unsigned char c : std::string_view("$()+./?[\\]{}"))
        classes[c] = ByteClass::escaped;
    classes['|'] = ByteClass::bar;
    classes['*'] = ByteClass::star;
    classes['^'] = ByteClass::caret;
    return classes;
}();

ByteClass classOf(char c)
{
    return kByteClasses[static_cast<unsigned char>(c)];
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
    std::size_t i = 0;
    while (i < pattern.size()) {
        // Copy a run of bytes that stand for themselves in one go.
        std::size_t runEnd = i;
        while (runEnd < pattern.size() && classOf(pattern[runEnd]) == ByteClass::plain)
            ++runEnd;
        if (runEnd > i) {
            regex.append(pattern.data() + i, runEnd - i);
            i = runEnd;
            continue;
        }

        const char c = pattern[i];
        switch (classOf(c)) {
        case ByteClass::plain:
            break; // copied above
        case ByteClass::escaped:
            regex.push_back('\\');
            regex.push_back(c);
            break;
        case ByteClass::bar:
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
        case ByteClass::star:
            regex.append(kAnyText);
            break;
        case ByteClass::caret:
            regex.append(i == last ? kSeparatorAtEnd : kSeparator);
            break;
        case ByteClass::nonAscii:
            return syntaxError(SyntaxErrorCode::nonAsciiPattern);
        }
        ++i;
    }
    return regex;
}

} // namespace velmora::SimpleRegex
