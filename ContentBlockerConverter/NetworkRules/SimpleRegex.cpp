#include "ContentBlockerConverter/NetworkRules/SimpleRegex.h"

#include "ContentBlockerConverter/Support/UrlFilterParts.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace velmora::SimpleRegex {
namespace {

using namespace urlFilterParts;

// Plain and escaped first: the loop below takes those two without a branch.
enum class ByteClass : std::uint8_t { plain, escaped, bar, star, caret, nonAscii };

// How each byte translates; built at compile time so the loop below only
// looks bytes up.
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

char* append(char* p, std::string_view text)
{
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

} // namespace

ParseResult<std::string> createRegexText(std::string_view pattern)
{
    if (pattern.empty() || pattern == "||" || pattern == "|" || pattern == "*")
        return std::string(anyText);

    // Written into a buffer sized for the longest translation (every byte a
    // mid-pattern "^", plus both anchors), then copied into a string of the
    // exact size: one allocation, and no capacity left over in the rule.
    const std::size_t bound = pattern.size() * separator.size() + hostStart.size() + separatorAtEnd.size();
    char stackBuffer[1024];
    std::string heapBuffer;
    char* buffer = stackBuffer;
    if (bound > sizeof stackBuffer) {
        heapBuffer.resize(bound);
        buffer = heapBuffer.data();
    }

    char* p = buffer;
    const std::size_t last = pattern.size() - 1;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        const ByteClass byteClass = classOf(c);
        // Nearly every byte is plain or escaped ("."): written without a
        // branch, a plain one as itself over the room an escape would take.
        if (byteClass <= ByteClass::escaped) {
            const bool escape = byteClass == ByteClass::escaped;
            p[0] = escape ? '\\' : c;
            p[1] = c;
            p += 1 + static_cast<std::size_t>(escape);
            continue;
        }
        switch (byteClass) {
        case ByteClass::plain:
        case ByteClass::escaped:
            break;
        case ByteClass::bar:
            if (i == 0) {
                if (pattern.size() > 1 && pattern[1] == '|') {
                    p = append(p, hostStart);
                    ++i;
                } else {
                    *p++ = '^';
                }
            } else if (i == last) {
                *p++ = '$';
            } else {
                p[0] = '\\';
                p[1] = '|';
                p += 2;
            }
            break;
        case ByteClass::star:
            p = append(p, anyText);
            break;
        case ByteClass::caret:
            p = append(p, i == last ? separatorAtEnd : separator);
            break;
        case ByteClass::nonAscii:
            return syntaxError(SyntaxErrorCode::nonAsciiPattern);
        }
    }
    return std::string(buffer, static_cast<std::size_t>(p - buffer));
}

} // namespace velmora::SimpleRegex
