#include "ContentBlockerConverter/NetworkRules/SimpleRegex.h"

#include <array>
#include <cstdint>
#include <cstring>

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

// The translation, written to `out`: once to a counter for the exact size,
// then into the string itself, so each expression is one allocation.
template <typename Out>
void translate(std::string_view pattern, Out& out)
{
    const std::size_t last = pattern.size() - 1;
    std::size_t i = 0;
    while (i < pattern.size()) {
        // Copy a run of bytes that stand for themselves in one go.
        std::size_t runEnd = i;
        while (runEnd < pattern.size() && classOf(pattern[runEnd]) == ByteClass::plain)
            ++runEnd;
        if (runEnd > i) {
            out.append(pattern.substr(i, runEnd - i));
            i = runEnd;
            continue;
        }

        const char c = pattern[i];
        switch (classOf(c)) {
        case ByteClass::plain:
        case ByteClass::nonAscii: // refused before translating
            break;
        case ByteClass::escaped:
            out.append('\\', c);
            break;
        case ByteClass::bar:
            if (i == 0) {
                if (pattern.size() > 1 && pattern[1] == '|') {
                    out.append(kHostStart);
                    ++i;
                } else {
                    out.append(std::string_view("^"));
                }
            } else if (i == last) {
                out.append(std::string_view("$"));
            } else {
                out.append('\\', '|');
            }
            break;
        case ByteClass::star:
            out.append(kAnyText);
            break;
        case ByteClass::caret:
            out.append(i == last ? kSeparatorAtEnd : kSeparator);
            break;
        }
        ++i;
    }
}

struct Counter {
    std::size_t size = 0;
    void append(std::string_view text) { size += text.size(); }
    void append(char, char) { size += 2; }
};

struct Writer {
    char* p;
    void append(std::string_view text)
    {
        std::memcpy(p, text.data(), text.size());
        p += text.size();
    }
    void append(char first, char second)
    {
        p[0] = first;
        p[1] = second;
        p += 2;
    }
};

} // namespace

ParseResult<std::string> createRegexText(std::string_view pattern)
{
    if (pattern.empty() || pattern == "||" || pattern == "|" || pattern == "*")
        return std::string(kAnyText);
    for (char c : pattern) {
        if (classOf(c) == ByteClass::nonAscii)
            return syntaxError(SyntaxErrorCode::nonAsciiPattern);
    }

    Counter counter;
    translate(pattern, counter);
    std::string regex;
    regex.resize_and_overwrite(counter.size, [&](char* buffer, std::size_t) {
        Writer writer { buffer };
        translate(pattern, writer);
        // What was written, not the second argument: libstdc++ 12 passes the
        // new capacity there.
        return static_cast<std::size_t>(writer.p - buffer);
    });
    return regex;
}

} // namespace velmora::SimpleRegex
