/*
 * Works on UTF-8 text held in string views: decoding, validating and repairing it, trimming and
 * splitting it, finding user-perceived characters, lower-casing, and scanning bytes quickly.
 * Offsets are byte offsets throughout. ASCII is handled directly where possible, and the rest goes
 * to ICU. As ICU takes 32-bit lengths, long texts are fed to it in pieces: icuPieceEnd picks each
 * cut, and the boundary, counting and lower-casing functions walk from one cut to the next. The
 * SSE2 loops handle whole 16-byte blocks and leave the remainder to plain code, which does all the
 * work where SSE2 is absent.
 */
#include "Text/Text.h"

#include "Text/Memory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unicode/brkiter.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace velmora::text {
namespace {

// U+FFFD in UTF-8, which sanitizeUtf8 puts in place of ill-formed bytes.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isAsciiWhitespace(unsigned char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// The longest UTF-8 sequence: ICU decodes within a window of this many
// bytes, so its 32-bit offsets never see the size of the whole text.
constexpr std::size_t kMaxSequence = 4;

struct BreakIteratorDeleter {
    void operator()(icu::BreakIterator* it) const { delete it; }
};

// A character break iterator over `text`; null when ICU cannot make one.
std::unique_ptr<icu::BreakIterator, BreakIteratorDeleter> characterIterator(std::string_view text, UText*& utext)
{
    // The UText refers to the bytes of `text` without copying them, so they must outlive the
    // iterator. It is handed out through `utext` even when a later step fails: the caller closes
    // it on every path, after destroying the iterator. Positions the iterator reports are byte
    // offsets into `text`.
    UErrorCode status = U_ZERO_ERROR;
    utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status))
        return nullptr;
    std::unique_ptr<icu::BreakIterator, BreakIteratorDeleter> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it)
        return nullptr;
    it->setText(utext, status);
    if (U_FAILURE(status))
        return nullptr;
    return it;
}

bool isCharacterBoundaryInPiece(std::string_view text, std::size_t offset)
{
    UText* utext = nullptr;
    auto it = characterIterator(text, utext);
    // Without an iterator each offset counts as a boundary, which leaves prefix and suffix tests
    // as plain byte comparisons.
    bool boundary = it ? it->isBoundary(static_cast<int32_t>(offset)) : true;
    it.reset();
    utext_close(utext);
    return boundary;
}

// Where a piece around `offset` may start: the last safe cut at or before it.
std::size_t pieceStartBefore(std::string_view text, std::size_t offset)
{
    // Cuts depend on where the previous piece began, so they are found by walking from the start
    // of the text. With cuts at 60 and 120, offset 100 gives 60, and offset 120 gives 120, as a
    // piece that ends at the offset is passed over.
    std::size_t start = 0;
    while (true) {
        std::size_t end = icuPieceEnd(text, start);
        if (end > offset || end == text.size())
            return start;
        start = end;
    }
}

bool isCharacterBoundary(std::string_view text, std::size_t offset)
{
    if (offset == 0 || offset >= text.size())
        return true;
    auto before = static_cast<unsigned char>(text[offset - 1]);
    auto after = static_cast<unsigned char>(text[offset]);
    // Two ASCII bytes are always separate characters, except CR LF.
    if (before < 0x80 && after < 0x80)
        return !(before == '\r' && after == '\n');
    if (text.size() <= kIcuPieceLimit)
        return isCharacterBoundaryInPiece(text, offset);
    // Only the piece around the offset goes to ICU, with the offset made relative to it. An offset
    // that is itself a cut counts as a boundary.
    const std::size_t start = pieceStartBefore(text, offset);
    const std::size_t end = icuPieceEnd(text, start);
    return offset == start || isCharacterBoundaryInPiece(text.substr(start, end - start), offset - start);
}

bool isSafeCut(std::string_view text, std::size_t at)
{
    // Reads the bytes on both sides, so `at` must lie strictly inside the text.
    const auto before = static_cast<unsigned char>(text[at - 1]);
    const auto after = static_cast<unsigned char>(text[at]);
    if (before >= 0x80 || after >= 0x80 || (before == '\r' && after == '\n'))
        return false;
    // A capital sigma is lower-cased by its context: ICU looks for cased letters around it, past
    // marks such as these five. Cutting "AB'Σ" after the B would leave "'Σ" with no letter before
    // the sigma and give σ in place of the final ς. Refusing cuts after letters and these marks
    // keeps toLower's pieces independent.
    const bool letter = (before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z');
    return !letter && before != '\'' && before != '.' && before != ':' && before != '^' && before != '`';
}

} // namespace

std::int32_t decodeScalar(std::string_view text, std::size_t& offset)
{
    // `offset` must be below the text's size, as U8_NEXT reads a byte unconditionally. Ill-formed
    // input gives a negative result but still moves the offset by at least one byte, so loops over
    // the text end.
    const std::string_view window = text.substr(offset, kMaxSequence);
    int32_t at = 0;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(window.data()), at, static_cast<int32_t>(window.size()), c);
    offset += static_cast<std::size_t>(at);
    return c;
}

std::int32_t decodeScalarBefore(std::string_view text, std::size_t& end)
{
    // `end` must be above 0. For end 10 the window is bytes 6 to 9; a three-byte scalar leaves
    // `at` at 1, and `end` becomes 7. Near the start of the text the window is shorter.
    const std::size_t start = end - std::min(end, kMaxSequence);
    const std::string_view window = text.substr(start, end - start);
    int32_t at = static_cast<int32_t>(window.size());
    UChar32 c;
    U8_PREV(reinterpret_cast<const uint8_t*>(window.data()), 0, at, c);
    end = start + static_cast<std::size_t>(at);
    return c;
}

std::size_t icuPieceEnd(std::string_view text, std::size_t start, std::size_t limit)
{
    // `start` must not exceed the text's size, or the subtraction wraps. `limit` must be at least
    // 1, since 0 would return `start` and callers would never advance.
    if (text.size() - start <= limit)
        return text.size();
    const std::size_t last = start + limit;
    // The latest safe cut within the piece, searched from its end.
    for (std::size_t at = last; at > start + limit / 2; --at) {
        if (isSafeCut(text, at))
            return at;
    }
    // No safe cut in the second half: the last scalar start.
    std::size_t at = last;
    // Steps back over continuation bytes so that a scalar is not split. Stopping at start + 1
    // keeps the piece non-empty even when it holds nothing but continuation bytes.
    while (at > start + 1 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

bool isValidUtf8(std::string_view bytes)
{
    std::size_t offset = 0;
    const std::size_t size = bytes.size();
    while (offset < size) {
        // Runs of ASCII are skipped eight bytes at a time, and fewer than
        // eight left (a line's last few) as the last eight: the bytes
        // before them are valid already, so only ASCII up to the end ends
        // the check there.
        std::uint64_t word;
        if (offset + 8 <= size) {
            std::memcpy(&word, bytes.data() + offset, 8);
            if (!(word & 0x8080808080808080ull)) {
                offset += 8;
                continue;
            }
        } else if (size >= 8) {
            // With 13 bytes and offset 8 this reads bytes 5 to 12; the first three were checked
            // before.
            std::memcpy(&word, bytes.data() + size - 8, 8);
            if (!(word & 0x8080808080808080ull))
                return true;
        }
        if (static_cast<unsigned char>(bytes[offset]) < 0x80) {
            ++offset;
            continue;
        }
        // Overlong forms, encoded surrogates and sequences cut off by the end of the text are
        // refused here too.
        if (decodeScalar(bytes, offset) < 0)
            return false;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    // A replacement is three bytes long and may stand for a single bad byte, so the result can
    // outgrow the input: "a\xFFb" goes from 3 bytes to 5. The spare room holds eight such
    // replacements before the string reallocates.
    out.reserve(bytes.size() + 16);
    std::size_t offset = 0;
    const std::size_t size = bytes.size();
    while (offset < size) {
        const std::size_t start = offset;
        if (static_cast<unsigned char>(bytes[offset]) < 0x80) {
            out.push_back(bytes[offset++]);
            continue;
        }
        if (decodeScalar(bytes, offset) < 0)
            out.append(kReplacement);
        else
            out.append(bytes.substr(start, offset - start));
    }
    return out;
}

bool isWhitespaceExceptNewline(char32_t c)
{
    switch (c) {
    // Line and paragraph separators count as newlines here, not just LF. Other characters follow
    // Unicode's White_Space property, so a no-break space gives true.
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return false;
    default:
        return u_isUWhiteSpace(static_cast<UChar32>(c));
    }
}

std::vector<std::string_view> splitLineViews(std::string_view text)
{
    std::vector<std::string_view> lines;
    // One line more than there are breaks, so the vector never reallocates and the pages made
    // present below are the ones filled.
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    memory::prefault(lines.data(), lines.capacity() * sizeof(std::string_view));
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            // The rest after the last break is a line even when empty: "a\n" gives "a" and "", and
            // an empty text gives one empty line. A CR before the break stays in its line. The
            // views point into `text`.
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<std::string> splitLines(std::string_view text)
{
    // Copies each line, so the result does not depend on the lifetime of `text`.
    const std::vector<std::string_view> views = splitLineViews(text);
    return std::vector<std::string>(views.begin(), views.end());
}

std::string_view trimWhitespace(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto c = static_cast<unsigned char>(text[begin]);
        if (c < 0x80) {
            if (!isAsciiWhitespace(c))
                break;
            ++begin;
            continue;
        }
        // Decodes on a copy of the position, so `begin` moves only once the scalar proves to be
        // white space. Ill-formed bytes end the trimming and are kept.
        std::size_t offset = begin;
        UChar32 cp = decodeScalar(text, offset);
        if (cp < 0 || !u_isUWhiteSpace(cp))
            break;
        begin = offset;
    }
    std::size_t end = text.size();
    while (end > begin) {
        auto c = static_cast<unsigned char>(text[end - 1]);
        if (c < 0x80) {
            if (!isAsciiWhitespace(c))
                break;
            --end;
            continue;
        }
        std::size_t offset = end;
        UChar32 cp = decodeScalarBefore(text, offset);
        // The backward decode looks at up to four bytes and knows nothing of `begin`; the last
        // test keeps it from taking bytes the first loop already passed.
        if (cp < 0 || !u_isUWhiteSpace(cp) || offset < begin)
            break;
        end = offset;
    }
    return text.substr(begin, end - begin);
}

bool hasCharacterPrefix(std::string_view text, std::string_view prefix)
{
    // The byte match alone is not enough: "e" is no prefix of "e" followed by a combining accent,
    // nor "\r" of "\r\n". An empty prefix matches.
    return text.starts_with(prefix) && isCharacterBoundary(text, prefix.size());
}

bool hasCharacterSuffix(std::string_view text, std::string_view suffix)
{
    // The byte match must come first: it ensures the suffix is no longer than the text, so the
    // subtraction cannot wrap.
    return text.ends_with(suffix) && isCharacterBoundary(text, text.size() - suffix.size());
}

std::size_t lastCharacterStart(std::string_view text)
{
    if (text.empty())
        return 0;
    std::size_t last = text.size() - 1;
    if (static_cast<unsigned char>(text[last]) < 0x80 && isCharacterBoundary(text, last))
        return last;
    // The piece holding the last byte is the final one, so it runs to the end of the text.
    const std::size_t pieceStart = text.size() <= kIcuPieceLimit ? 0 : pieceStartBefore(text, last);
    const std::string_view piece = text.substr(pieceStart);
    UText* utext = nullptr;
    auto it = characterIterator(piece, utext);
    // Stays at the last byte if ICU gives no iterator.
    std::size_t start = last;
    if (it) {
        // The last boundary strictly before the end. For "ae" plus U+0301 (4 bytes) this is 1, the
        // start of the accented e.
        int32_t previous = it->preceding(static_cast<int32_t>(piece.size()));
        start = pieceStart + (previous == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(previous));
    }
    it.reset();
    utext_close(utext);
    return start;
}

std::size_t characterCount(std::string_view text)
{
    // Among ASCII texts only CR LF joins two bytes into one character, so without it bytes and
    // characters are equal in number. "a\r\n" goes on to ICU and gives 2.
    if (isAscii(text) && text.find("\r\n") == std::string_view::npos)
        return text.size();
    std::size_t count = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = icuPieceEnd(text, start);
        const std::string_view piece = text.substr(start, end - start);
        UText* utext = nullptr;
        auto it = characterIterator(piece, utext);
        if (it) {
            // Position 0 is not counted; each further boundary ends one character.
            it->first();
            while (it->next() != icu::BreakIterator::DONE)
                ++count;
        } else {
            // Counts scalars in this piece instead, which can exceed the number of characters.
            count += scalarCount(piece);
        }
        it.reset();
        utext_close(utext);
        start = end;
    }
    return count;
}

std::size_t scalarCount(std::string_view text)
{
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

std::string toLower(std::string_view text)
{
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = icuPieceEnd(text, start);
        icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data() + start, static_cast<int32_t>(end - start)));
        // The root locale keeps the result independent of the user's language: "I" becomes "i"
        // even on a Turkish system. The byte length may change, as "İ" grows from 2 bytes to 3, so
        // offsets into the input do not carry over to the result.
        unicode.toLower(icu::Locale::getRoot());
        unicode.toUTF8String(out);
        start = end;
    }
    return out;
}

// One pass without an early exit: the texts checked run to whole domain
// lists, and nearly all pass.
bool isLowerCaseAscii(std::string_view text)
{
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    unsigned found = 0;
#if defined(__SSE2__)
    // Bytes from 0x80 are negative as signed bytes: their sign bits are the
    // mask; 'A' to 'Z' are those above '@' and below '['.
    const __m128i beforeA = _mm_set1_epi8('A' - 1);
    const __m128i afterZ = _mm_set1_epi8('Z' + 1);
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(bytes, beforeA), _mm_cmplt_epi8(bytes, afterZ));
        found |= static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(bytes, upper)));
    }
#endif
    for (; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        // The unsigned subtraction makes one comparison do for the range: 'Z' gives 25, while '@'
        // wraps to 255 and fails. Digits, punctuation and control bytes pass, and so does an empty
        // text.
        found |= (byte >= 0x80) | (static_cast<unsigned char>(byte - 'A') < 26);
    }
    return found == 0;
}

bool isHostNameText(std::string_view text)
{
    // Built at compile time. Only the set of bytes is checked, not the form of a host name: "a..b"
    // and an empty text pass, upper-case letters do not.
    static constexpr auto kHostBytes = [] {
        std::array<bool, 256> table {};
        for (char c = 'a'; c <= 'z'; ++c)
            table[static_cast<unsigned char>(c)] = true;
        for (char c = '0'; c <= '9'; ++c)
            table[static_cast<unsigned char>(c)] = true;
        table['.'] = table['-'] = table['_'] = true;
        return table;
    }();
    bool host = true;
    for (char c : text)
        host &= kHostBytes[static_cast<unsigned char>(c)];
    return host;
}

std::size_t countLineBreaks(std::string_view text)
{
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Each byte lane counts its breaks (a match is -1) for up to 255 steps,
    // then the lanes are summed.
    const __m128i newline = _mm_set1_epi8('\n');
    while (i + 16 <= size) {
        __m128i lanes = _mm_setzero_si128();
        // A byte lane holds at most 255, so a 256th match in one lane would wrap its count to 0.
        for (int step = 0; step < 255 && i + 16 <= size; ++step, i += 16)
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), newline));
        // Sums each half's eight lanes, at most 8 * 255 = 2040, into a 64-bit field; the two
        // fields are then added.
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    return count + static_cast<std::size_t>(std::count(data + i, data + size, '\n'));
}

std::size_t findRare(std::string_view text, std::string_view needle, std::size_t from)
{
    const std::size_t length = needle.size();
    // The block search needs distinct first and last positions, and `length - 2` below would wrap
    // for shorter needles.
    if (length < 2 || from >= text.size())
        return text.find(needle, from);
    std::size_t i = from;
#if defined(__SSE2__)
    const char* data = text.data();
    const __m128i first = _mm_set1_epi8(needle.front());
    const __m128i last = _mm_set1_epi8(needle.back());
    // The bound covers the second load, which begins length - 1 bytes further on. For a needle of
    // 4 bytes, bit k is set when byte i + k equals its first byte and byte i + k + 3 its last.
    for (; i + length - 1 + 16 <= text.size(); i += 16) {
        const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + length - 1));
        unsigned candidates = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(atFirst, first), _mm_cmpeq_epi8(atLast, last))));
        // Candidates are taken from the lowest bit up, so the earliest match is returned. Only the
        // middle bytes remain to be compared, none for a two-byte needle.
        for (; candidates != 0; candidates &= candidates - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(candidates));
            if (std::memcmp(data + at + 1, needle.data() + 1, length - 2) == 0)
                return at;
        }
    }
#endif
    // No match starts before `i`, so the ordinary search takes over there for the last positions.
    return text.find(needle, i);
}

} // namespace velmora::text
