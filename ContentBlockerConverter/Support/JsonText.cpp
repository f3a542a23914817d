/*
 * Escapes text for the inside of a JSON string, without adding the surrounding quotes. A table
 * built at compile time gives the escape for each byte, and appendEscaped copies the stretches
 * between escapes in one piece. Bytes from 0x80 up have no escape, so UTF-8 passes through
 * unchanged.
 */
#include "ContentBlockerConverter/Support/JsonText.h"

#include <array>
#include <cstdint>

namespace velmora::json {
namespace {

// For each byte, its escape (length 0: copied unchanged).
struct EscapeTable {
    std::array<std::array<char, 6>, 256> text {};
    std::array<std::uint8_t, 256> length {};

    constexpr EscapeTable()
    {
        constexpr char hex[] = "0123456789ABCDEF";
        for (int b = 0; b < 0x20; ++b) {
            text[b] = { '\\', 'u', '0', '0', hex[b >> 4], hex[b & 0xF] };
            length[b] = 6;
        }
        auto shortEscape = [&](int b, char letter) {
            text[b] = { '\\', letter, 0, 0, 0, 0 };
            length[b] = 2;
        };
        shortEscape(0x08, 'b');
        shortEscape(0x09, 't');
        shortEscape(0x0A, 'n');
        shortEscape(0x0C, 'f');
        shortEscape(0x0D, 'r');
        shortEscape('"', '"');
        shortEscape('\\', '\\');
    }
};

constexpr EscapeTable kTable;

} // namespace

// `value` must not point into `out`, because appending may move that buffer.
void appendEscaped(std::string& out, std::string_view value)
{
    const char* data = value.data();
    const std::size_t size = value.size();
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < size; ++i) {
        auto byte = static_cast<unsigned char>(data[i]);
        std::uint8_t length = kTable.length[byte];
        if (length == 0) [[likely]]
            continue;
        // For a"b this writes a, then the escaped quote; the b is left for the final append.
        out.append(data + runStart, i - runStart);
        out.append(kTable.text[byte].data(), length);
        runStart = i + 1;
    }
    out.append(data + runStart, size - runStart);
}

std::string escaped(std::string_view value)
{
    std::string out;
    out.reserve(value.size() + 8);
    appendEscaped(out, value);
    return out;
}

} // namespace velmora::json
