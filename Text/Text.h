#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::text {

// All converter and engine text is UTF-8, read as bytes; the few places
// that must see characters (trimming, user-perceived characters) go
// through these helpers, which take an ASCII fast path and fall back to ICU.

// Replaces every ill-formed UTF-8 sequence with U+FFFD (one replacement per
// maximal ill-formed subpart), so that later stages may assume valid UTF-8.
std::string sanitizeUtf8(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);

// Whether every byte is ASCII and none is an upper-case letter: a name the
// browser takes as it is. 16 bytes at a time where the processor allows.
bool isLowerCaseAscii(std::string_view text);
// Whether every byte is one a host name is written with: lower-case "a-z",
// "0-9", ".", "-" and "_".
bool isHostNameText(std::string_view text);

// Whole-list scans, 16 bytes at a time where the processor allows: the
// number of "\n" in `text`, and std::string_view::find(needle, from) for a
// needle that is rare in the text (a candidate is where both its first and
// its last byte are in place).
std::size_t countLineBreaks(std::string_view text);
std::size_t findRare(std::string_view text, std::string_view needle, std::size_t from = 0);

// Splits at every "\n", as the app does with a downloaded list: an empty
// text is one empty line, and a "\r" before the "\n" stays in its line.
std::vector<std::string> splitLines(std::string_view text);
// The same lines as views into `text`, which must outlive them.
std::vector<std::string_view> splitLineViews(std::string_view text);

// The lines splitLineViews gives, walked one at a time without being held:
//
//   for (std::string_view line : text::LineViews(text)) ...
class LineViews {
public:
    explicit LineViews(std::string_view text) : text_(text) { }

    class Iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        explicit Iterator(std::string_view text) : start_(text.data()), end_(text.data() + text.size()) { findLineEnd(); }

        std::string_view operator*() const { return std::string_view(start_, static_cast<std::size_t>(lineEnd_ - start_)); }
        Iterator& operator++()
        {
            if (lineEnd_ == end_) {
                done_ = true;
            } else {
                start_ = lineEnd_ + 1;
                findLineEnd();
            }
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return done_; }

    private:
        void findLineEnd()
        {
            const void* newline = start_ == end_ ? nullptr : std::memchr(start_, '\n', static_cast<std::size_t>(end_ - start_));
            lineEnd_ = newline ? static_cast<const char*>(newline) : end_;
        }

        const char* start_ = nullptr;
        const char* end_ = nullptr;
        const char* lineEnd_ = nullptr;
        bool done_ = false;
    };

    Iterator begin() const { return Iterator(text_); }
    std::default_sentinel_t end() const { return {}; }
    std::string_view text() const { return text_; }

private:
    std::string_view text_;
};

// Strips Unicode white space and line breaks from both ends.
std::string_view trimWhitespace(std::string_view text);
// True for a Unicode white-space code point that is not a line break
// (line feed, vertical tab, form feed, carriage return, NEL, U+2028, U+2029).
bool isWhitespaceExceptNewline(char32_t codePoint);

// Prefix and suffix tests on user-perceived characters (grapheme clusters):
// the bytes must match and the match must end on a character boundary, so
// "@@||" is not a prefix of "@@|" + "|" + a combining accent.
bool hasCharacterPrefix(std::string_view text, std::string_view prefix);
bool hasCharacterSuffix(std::string_view text, std::string_view suffix);
// Byte offset where the last user-perceived character starts (0 for "").
std::size_t lastCharacterStart(std::string_view text);
// Number of user-perceived characters.
std::size_t characterCount(std::string_view text);
// Number of Unicode scalar values.
std::size_t scalarCount(std::string_view text);

// Lower-cases with Unicode full case mapping (root locale); ASCII fast path.
std::string toLower(std::string_view text);

// One Unicode scalar decoded from UTF-8 at `offset`, which moves past it.
// An ill-formed sequence gives a negative value and `offset` moves past its
// maximal subpart. Offsets and sizes are 64-bit: texts of any size.
std::int32_t decodeScalar(std::string_view text, std::size_t& offset);
// The scalar that ends at `end` (exclusive); `end` moves to its start.
std::int32_t decodeScalarBefore(std::string_view text, std::size_t& end);

// ICU's iterators and strings count in 32 bits. A longer text goes to them
// in pieces of at most `limit` bytes, cut only where no character and no
// case mapping reaches across: between two ASCII bytes, not inside CR LF and
// not after a letter or a case-ignorable mark (' . : ^ `). A text without
// such a place for a whole piece is cut at a scalar boundary instead.
// Returns where the piece that starts at `start` ends.
inline constexpr std::size_t kIcuPieceLimit = std::size_t { 1 } << 30;
std::size_t icuPieceEnd(std::string_view text, std::size_t start, std::size_t limit = kIcuPieceLimit);

// Eight bytes at a time: rule texts are nearly always ASCII.
inline bool isAscii(std::string_view text)
{
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}

} // namespace velmora::text
