/*
 * Checks, repairs, splits, trims and measures UTF-8 held as bytes, with short paths for ASCII and
 * ICU for the rest. Offsets are byte offsets even where the unit is a user-perceived character.
 * The prefix, suffix and last-character functions share one boundary check, which builds a break
 * iterator only when a byte beside the offset is not ASCII. Sizes are narrowed to int32_t for ICU,
 * so a text must stay below 2 GiB.
 */
#include "ContentBlockerConverter/Support/Text.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace velmora::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isAsciiWhitespace(unsigned char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// Decodes the code point that starts at `offset`; returns U_SENTINEL (< 0)
// for an ill-formed sequence. Advances `offset` past what was read.
UChar32 decodeAt(std::string_view text, int32_t& offset)
{
    UChar32 c;
    // Moves on at least one byte even when the sequence is ill-formed, so the loops that call this
    // reach the end.
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()), c);
    return c;
}

// The mirror of decodeAt: `offset` is where the code point ends, must be above 0, and moves back
// to its start.
UChar32 decodeBefore(std::string_view text, int32_t& offset)
{
    UChar32 c;
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, offset, c);
    return c;
}

struct BreakIteratorDeleter {
    void operator()(icu::BreakIterator* it) const { delete it; }
};

// A character break iterator over `text`; null when ICU cannot make one.
std::unique_ptr<icu::BreakIterator, BreakIteratorDeleter> characterIterator(std::string_view text, UText*& utext)
{
    UErrorCode status = U_ZERO_ERROR;
    // The bytes are borrowed, so `text` must outlive the iterator. The caller closes `utext`, also
    // when null is returned.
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

// Whether a user-perceived character starts or ends at `offset`; both ends of the text count. If
// ICU gives no iterator the answer is true, which leaves callers with a plain byte comparison.
bool isCharacterBoundary(std::string_view text, std::size_t offset)
{
    if (offset == 0 || offset >= text.size())
        return true;
    auto before = static_cast<unsigned char>(text[offset - 1]);
    auto after = static_cast<unsigned char>(text[offset]);
    // Two ASCII bytes are always separate characters, except CR LF.
    if (before < 0x80 && after < 0x80)
        return !(before == '\r' && after == '\n');
    UText* utext = nullptr;
    auto it = characterIterator(text, utext);
    bool boundary = it ? it->isBoundary(static_cast<int32_t>(offset)) : true;
    // The iterator reads through `utext`, so it goes first.
    it.reset();
    utext_close(utext);
    return boundary;
}

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    int32_t offset = 0;
    const auto size = static_cast<int32_t>(bytes.size());
    while (offset < size) {
        // Runs of ASCII are skipped eight bytes at a time.
        if (offset + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + offset, 8);
            // The mask holds the top bit of each byte, so zero means eight ASCII bytes in either
            // byte order.
            if (!(word & 0x8080808080808080ull)) {
                offset += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes[offset]) < 0x80) {
            ++offset;
            continue;
        }
        if (decodeAt(bytes, offset) < 0)
            return false;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    int32_t offset = 0;
    const auto size = static_cast<int32_t>(bytes.size());
    while (offset < size) {
        int32_t start = offset;
        if (static_cast<unsigned char>(bytes[offset]) < 0x80) {
            out.push_back(bytes[offset++]);
            continue;
        }
        // The offset now stands after the whole bad subpart: for "a\xE2\x82" it goes from 1 to 3,
        // giving one replacement for two bytes.
        if (decodeAt(bytes, offset) < 0)
            out.append(kReplacement);
        else
            out.append(bytes.substr(start, offset - start));
    }
    return out;
}

bool isWhitespaceExceptNewline(char32_t c)
{
    switch (c) {
    // These are Unicode whitespace too, so they must be ruled out before ICU is asked.
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return false;
    default:
        return u_isUWhiteSpace(static_cast<UChar32>(c));
    }
}

// Gives one line more than there are newlines, so empty text is one empty line. A carriage return
// stays on its line.
std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Returns a view into `text`, trimmed by whole code points; an ill-formed sequence stops the
// trimming. With a two-byte NBSP before "##.ad" and a three-byte EM SPACE after it, `begin` goes
// to 2 and `end` from 10 to 7.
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
        int32_t offset = static_cast<int32_t>(begin);
        UChar32 cp = decodeAt(text, offset);
        if (cp < 0 || !u_isUWhiteSpace(cp))
            break;
        begin = static_cast<std::size_t>(offset);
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
        int32_t offset = static_cast<int32_t>(end);
        UChar32 cp = decodeBefore(text, offset);
        if (cp < 0 || !u_isUWhiteSpace(cp) || static_cast<std::size_t>(offset) < begin)
            break;
        end = static_cast<std::size_t>(offset);
    }
    return text.substr(begin, end - begin);
}

// Matching bytes are not enough: a combining accent right after the prefix belongs to its last
// character, and then the answer is false.
bool hasCharacterPrefix(std::string_view text, std::string_view prefix)
{
    return text.starts_with(prefix) && isCharacterBoundary(text, prefix.size());
}

bool hasCharacterSuffix(std::string_view text, std::string_view suffix)
{
    return text.ends_with(suffix) && isCharacterBoundary(text, text.size() - suffix.size());
}

std::size_t lastCharacterStart(std::string_view text)
{
    if (text.empty())
        return 0;
    std::size_t last = text.size() - 1;
    // A final ASCII byte can still be part of a longer character, as the LF of CR LF is, hence the
    // boundary check.
    if (static_cast<unsigned char>(text[last]) < 0x80 && isCharacterBoundary(text, last))
        return last;
    UText* utext = nullptr;
    auto it = characterIterator(text, utext);
    // Kept when there is no iterator.
    std::size_t start = last;
    if (it) {
        int32_t previous = it->preceding(static_cast<int32_t>(text.size()));
        start = previous == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(previous);
    }
    it.reset();
    utext_close(utext);
    return start;
}

std::size_t characterCount(std::string_view text)
{
    // CR LF is one character in two bytes, so the byte count is right only without it.
    if (isAscii(text) && text.find("\r\n") == std::string_view::npos)
        return text.size();
    UText* utext = nullptr;
    auto it = characterIterator(text, utext);
    std::size_t count = 0;
    if (it) {
        it->first();
        // Each boundary after the first closes one character.
        while (it->next() != icu::BreakIterator::DONE)
            ++count;
    } else {
        count = scalarCount(text);
    }
    it.reset();
    utext_close(utext);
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
    // The root locale keeps the result the same on every machine. The length in bytes may change
    // here: "İ" takes two bytes and its lower case three.
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

} // namespace velmora::text
