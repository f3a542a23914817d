#include "Text/JsonText.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Bit i set when byte i of the 16 needs an escape: '"', '\\' or below 0x20.
unsigned escapeMask(__m128i bytes)
{
    const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control)));
}
#endif

char* writeEscape(char* p, unsigned char byte)
{
    const std::uint8_t length = kTable.length[byte];
    if (length == 2) {
        p[0] = '\\';
        p[1] = kTable.text[byte][1];
    } else {
        std::memcpy(p, kTable.text[byte].data(), length);
    }
    return p + length;
}

} // namespace

bool needsEscape(std::string_view value)
{
    const char* data = value.data();
    const std::size_t size = value.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    unsigned found = 0;
    for (; i + 16 <= size; i += 16)
        found |= escapeMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
    if (found != 0)
        return true;
#endif
    for (; i < size; ++i)
        if (kTable.length[static_cast<unsigned char>(data[i])] != 0)
            return true;
    return false;
}

void appendEscaped(std::string& out, std::string_view value)
{
    const char* data = value.data();
    const std::size_t size = value.size();
    // Count first: most values (domains, selectors) need no escape at all
    // and are appended in one go; the others are written straight into the
    // string, sized for the longest escape of each.
    std::size_t escapes = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        // Few bits are set; clearing them one by one beats a popcount call
        // on processors the build does not assume POPCNT for.
        for (unsigned mask = escapeMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i))); mask; mask &= mask - 1)
            ++escapes;
    }
#endif
    for (; i < size; ++i)
        escapes += kTable.length[static_cast<unsigned char>(data[i])] != 0;
    if (escapes == 0) {
        out.append(data, size);
        return;
    }

    const std::size_t start = out.size();
    // 16 bytes of room past the end for whole-block stores.
    out.resize_and_overwrite(start + size + escapes * 5 + 16, [&](char* buffer, std::size_t) {
        char* p = buffer + start;
        std::size_t i = 0;
#if defined(__SSE2__)
        while (i + 16 <= size) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
            const unsigned mask = escapeMask(bytes);
            if (mask == 0) {
                p += 16;
                i += 16;
                continue;
            }
            // The bytes before the first escape are in place already.
            const unsigned plain = static_cast<unsigned>(__builtin_ctz(mask));
            p = writeEscape(p + plain, static_cast<unsigned char>(data[i + plain]));
            i += plain + 1;
        }
#endif
        for (; i < size; ++i) {
            const auto byte = static_cast<unsigned char>(data[i]);
            if (kTable.length[byte] == 0) [[likely]]
                *p++ = static_cast<char>(byte);
            else
                p = writeEscape(p, byte);
        }
        return static_cast<std::size_t>(p - buffer);
    });
}

std::string escaped(std::string_view value)
{
    std::string out;
    out.reserve(value.size() + 8);
    appendEscaped(out, value);
    return out;
}

} // namespace velmora::json
