/*
 * Parses JSON in place by keeping one byte offset into a borrowed text, without building a tree.
 * peekKind looks at the first byte after white space, and the reader chosen from it (scanString,
 * scanInteger, skipNumber or skipLiteral) moves the offset past the value. skipValue recurses
 * through the readObject and readArray templates, which count their nesting with enter. Errors go
 * through fail into one optional, and a false return carries them up to the caller.
 */
#include "ContentBlockerEngine/JsonCursor.h"

#include "ContentBlockerEngine/JsonRead.h"
#include "Text/Text.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <unicode/utf8.h>

namespace velmora::engine {
namespace {

// Deeper nesting than this is refused rather than risking the stack.
constexpr int kMaxDepth = 512;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The macro checks neither the code point nor the buffer, so `c` must be a Unicode scalar value.
// scanString ensures this by pairing or refusing surrogates before it calls.
void appendUtf8(std::string& out, char32_t c)
{
    char buffer[U8_MAX_LENGTH];
    std::size_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(c));
    out.append(buffer, length);
}

} // namespace

// `text_` is a view, so the caller must keep the text alive as long as the cursor, or a key viewed
// in the text, is in use. Invalid UTF-8 leaves the cursor failed from the start.
JsonCursor::JsonCursor(std::string_view text)
    : text_(text)
{
    // Checked once here, so strings can be copied without decoding them.
    if (!text::isValidUtf8(text))
        error_ = JsonReaderError { "parse error: the text is not valid UTF-8" };
}

bool JsonCursor::fail(JsonReaderError error)
{
    // A fault met while the callers unwind must not hide the one that caused it, so a later error
    // is dropped.
    if (!error_)
        error_ = std::move(error);
    return false;
}

// The byte number and the found character both come from `position_`, so where the cursor stands
// at the call decides what the message points at.
bool JsonCursor::syntaxError(std::string_view expected)
{
    std::string found = position_ < text_.size() ? concat("'", std::string_view(&text_[position_], 1), "'") : std::string("the end of the text");
    return fail(JsonReaderError { concat("parse error at byte ", position_, ": expected ", expected, ", found ", found) });
}

void JsonCursor::skipSpace()
{
    while (position_ < text_.size()) {
        char c = text_[position_];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            return;
        ++position_;
    }
}

bool JsonCursor::consume(char expected)
{
    if (failed())
        return false;
    skipSpace();
    if (position_ < text_.size() && text_[position_] == expected) {
        ++position_;
        return true;
    }
    return syntaxError(std::string("'") + expected + "'");
}

bool JsonCursor::enter()
{
    // The 512th level is still accepted, the 513th refused. leave() runs only when a container
    // closes properly; after a failure the count no longer matters, as the error is never cleared.
    if (++depth_ > kMaxDepth)
        return fail(JsonReaderError { concat("parse error at byte ", position_, ": nesting too deep") });
    return true;
}

JsonCursor::Kind JsonCursor::peekKind()
{
    // On return `position_` is on the value's first byte, which skipLiteral and skipNumber count
    // on, as they skip no white space themselves.
    skipSpace();
    if (position_ >= text_.size())
        return Kind::invalid;
    switch (text_[position_]) {
    case '{':
        return Kind::object;
    case '[':
        return Kind::array;
    case '"':
        return Kind::string;
    // One byte decides, so `txyz` counts as a boolean here and is refused only when skipLiteral
    // compares the whole word.
    case 't':
    case 'f':
        return Kind::boolean;
    case 'n':
        return Kind::null;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
        return Kind::number;
    default:
        return Kind::invalid;
    }
}

std::string_view JsonCursor::kindName(Kind kind)
{
    switch (kind) {
    case Kind::object:
        return "an object";
    case Kind::array:
        return "an array";
    case Kind::string:
        return "a string";
    case Kind::number:
        return "a number";
    case Kind::boolean:
        return "a boolean";
    case Kind::null:
        return "null";
    case Kind::invalid:
        break;
    }
    return "an unknown value";
}

bool JsonCursor::typeMismatch(std::string_view path, std::string_view expected)
{
    if (failed())
        return false;
    Kind kind = peekKind();
    // A byte that starts no value is a syntax fault, reported with its offset; a well-started
    // value of the wrong kind is reported with its path instead.
    if (kind == Kind::invalid)
        return syntaxError("a value");
    std::string message = path.empty() ? std::string() : std::string(path) + ": ";
    message += "expected " + std::string(expected) + ", found " + std::string(kindName(kind));
    return fail(JsonReaderError { std::move(message) });
}

bool JsonCursor::takeNull()
{
    // False means either that something else comes next, or that a word such as `nul` failed in
    // skipLiteral; failed() tells the two apart.
    if (peekKind() != Kind::null)
        return false;
    return skipLiteral("null");
}

namespace {

// Multiplying this by a byte value repeats that byte in all eight positions of the word.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The high bit of each byte of `word` that is zero.
constexpr std::uint64_t zeroBytes(std::uint64_t word)
{
    // The subtraction can borrow into the next higher byte and flag it wrongly, but only above a
    // byte that really is zero. The lowest flag is therefore exact, and plainRun uses no other.
    return (word - kOnes) & ~word & kHighBits;
}

// Bytes in [position, end) up to the first quote, backslash or control
// character, eight at a time.
std::size_t plainRun(std::string_view text, std::size_t position)
{
    const std::size_t start = position;
    while (position + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + position, 8);
        // XOR turns each byte equal to the quote or backslash into zero. The last term flags bytes
        // below 0x20, while `~word` keeps out bytes of 0x80 and up, so UTF-8 sequences count as
        // plain text.
        std::uint64_t special = zeroBytes(word ^ (kOnes * '"')) | zeroBytes(word ^ (kOnes * '\\'))
            | ((word - kOnes * 0x20) & ~word & kHighBits);
        if (special != 0) {
            // Little-endian loading puts the first text byte in the lowest bits, so the lowest
            // flag is the earliest hit. With `ab"` at the front, bit 23 is the lowest one set, and
            // 23 / 8 gives offset 2.
            static_assert(std::endian::native == std::endian::little);
            return position + static_cast<std::size_t>(std::countr_zero(special) / 8) - start;
        }
        position += 8;
    }
    // Fewer than eight bytes are left, so a full word load would run past the end of the text.
    while (position < text.size()) {
        auto c = static_cast<unsigned char>(text[position]);
        if (c == '"' || c == '\\' || c < 0x20)
            break;
        ++position;
    }
    return position - start;
}

} // namespace

bool JsonCursor::readKey(std::string_view& key, std::string& scratch)
{
    if (failed())
        return false;
    skipSpace();
    if (position_ < text_.size() && text_[position_] == '"') {
        // A key that runs plainly to its closing quote is returned as a view without a copy. In
        // other cases `position_` has not moved, and scanString starts again from the opening
        // quote to decode the key or report the fault.
        std::size_t run = plainRun(text_, position_ + 1);
        std::size_t end = position_ + 1 + run;
        if (end < text_.size() && text_[end] == '"') {
            key = text_.substr(position_ + 1, run);
            position_ = end + 1;
            return true;
        }
    }
    if (!scanString(&scratch))
        return false;
    // This view lasts only until `scratch` is next changed, for instance by the next escaped key
    // that readObject reads with it.
    key = scratch;
    return true;
}

bool JsonCursor::scanString(std::string* out)
{
    if (failed())
        return false;
    skipSpace();
    if (position_ >= text_.size() || text_[position_] != '"')
        return syntaxError("a string");
    ++position_;
    // Appends to `out` when there is one (skipping a string copies nothing).
    auto push = [out](char c) {
        if (out)
            out->push_back(c);
    };
    if (out)
        out->clear();
    while (true) {
        // The run stops at a quote, a backslash, a control character or the end of the text, and
        // the checks below take these in turn. Whatever is neither quote nor backslash must be a
        // control character.
        std::size_t run = plainRun(text_, position_);
        if (out)
            out->append(text_.substr(position_, run));
        position_ += run;
        if (position_ >= text_.size())
            return syntaxError("'\"'");
        char c = text_[position_];
        if (c == '"') {
            ++position_;
            return true;
        }
        if (c != '\\')
            return syntaxError("no control character in a string");
        if (++position_ >= text_.size())
            return syntaxError("an escape");
        switch (text_[position_++]) {
        case '"': push('"'); break;
        case '\\': push('\\'); break;
        case '/': push('/'); break;
        case 'b': push('\b'); break;
        case 'f': push('\f'); break;
        case 'n': push('\n'); break;
        case 'r': push('\r'); break;
        case 't': push('\t'); break;
        case 'u': {
            auto readHex = [this](char32_t& value) {
                // Nothing is consumed unless all four digits are valid, so the error for a bad
                // digit points at the start of the group.
                if (position_ + 4 > text_.size())
                    return false;
                value = 0;
                for (int i = 0; i < 4; ++i) {
                    int digit = hexValue(text_[position_ + i]);
                    if (digit < 0)
                        return false;
                    value = value * 16 + static_cast<char32_t>(digit);
                }
                position_ += 4;
                return true;
            };
            char32_t unit = 0;
            if (!readHex(unit))
                return syntaxError("four hexadecimal digits");
            // A low surrogate is valid only as the second half of a pair, and alone it has no
            // UTF-8 form.
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                return syntaxError("no lone low surrogate");
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                char32_t low = 0;
                if (position_ + 2 > text_.size() || text_[position_] != '\\' || text_[position_ + 1] != 'u')
                    return syntaxError("a low surrogate");
                position_ += 2;
                if (!readHex(low) || low < 0xDC00 || low > 0xDFFF)
                    return syntaxError("a low surrogate");
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            if (out)
                appendUtf8(*out, unit);
            break;
        }
        default:
            // The switch has already stepped past the unknown letter; stepping back makes the
            // message name it.
            --position_;
            return syntaxError("an escape");
        }
    }
}

bool JsonCursor::skipNumber(bool& integral)
{
    integral = true;
    auto digits = [this] {
        std::size_t start = position_;
        while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9')
            ++position_;
        return position_ > start;
    };
    if (position_ < text_.size() && text_[position_] == '-')
        ++position_;
    // A leading zero stands alone. `012` ends after the `0`, and the leftover digits are refused
    // by whoever expects a comma, a bracket or the end.
    if (position_ < text_.size() && text_[position_] == '0')
        ++position_;
    else if (!digits())
        return syntaxError("a digit");
    if (position_ < text_.size() && text_[position_] == '.') {
        integral = false;
        ++position_;
        if (!digits())
            return syntaxError("a digit");
    }
    if (position_ < text_.size() && (text_[position_] == 'e' || text_[position_] == 'E')) {
        integral = false;
        ++position_;
        if (position_ < text_.size() && (text_[position_] == '+' || text_[position_] == '-'))
            ++position_;
        if (!digits())
            return syntaxError("a digit");
    }
    return true;
}

JsonCursor::IntegerRead JsonCursor::scanInteger(std::int64_t minimum, std::int64_t maximum, std::int64_t& out)
{
    // Nothing is recorded as an error here for a wrong kind; readInteger turns the result into a
    // message, so the path text is built only on failure.
    if (peekKind() != Kind::number)
        return IntegerRead::notInteger;
    std::size_t start = position_;
    // The common case first: up to 18 digits, no fraction, no exponent.
    {
        std::size_t at = position_;
        const bool negative = text_[at] == '-';
        if (negative)
            ++at;
        const std::size_t firstDigit = at;
        std::int64_t value = 0;
        if (at < text_.size() && text_[at] == '0') {
            ++at;
        } else {
            // Eighteen digits reach at most 999999999999999999, below the 64-bit limit of about
            // 9.22e18, so neither the sum nor the negation can overflow.
            while (at < text_.size() && at - firstDigit < 18 && text_[at] >= '0' && text_[at] <= '9')
                value = value * 10 + (text_[at++] - '0');
        }
        const char next = at < text_.size() ? text_[at] : ' ';
        // `1.5`, `01`, a lone `-` and numbers of 19 digits or more fall through to the full scan,
        // with `position_` still at the start.
        if (at > firstDigit && !(next >= '0' && next <= '9') && next != '.' && next != 'e' && next != 'E') {
            value = negative ? -value : value;
            position_ = at;
            if (value < minimum || value > maximum)
                return IntegerRead::outOfRange;
            out = value;
            return IntegerRead::ok;
        }
    }
    bool integral = false;
    if (!skipNumber(integral))
        return IntegerRead::syntaxError;
    if (!integral) {
        // typeMismatch peeks at the value again to name its kind, so the cursor must be back on
        // the number's first byte.
        position_ = start;
        return IntegerRead::notInteger;
    }
    // Long integers arrive here. from_chars reports those beyond 64 bits, such as
    // 9223372036854775808, through `ec`, and they count as out of range like those outside the
    // caller's bounds.
    auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + position_, out);
    if (ec != std::errc() || out < minimum || out > maximum)
        return IntegerRead::outOfRange;
    return IntegerRead::ok;
}

bool JsonCursor::skipLiteral(std::string_view literal)
{
    // substr shortens itself near the end of the text, so a cut-off word compares unequal instead
    // of reading too far.
    if (text_.substr(position_, literal.size()) != literal)
        return syntaxError("a value");
    position_ += literal.size();
    return true;
}

bool JsonCursor::skipValue()
{
    if (failed())
        return false;
    bool integral = false;
    switch (peekKind()) {
    case Kind::object:
        // The empty path never shows in a message, since peekKind has already seen the opening
        // brace. Each nested container passes through enter, which bounds this recursion.
        return readObject("", [this](std::string_view) { return skipValue(); });
    case Kind::array:
        return readArray("", [this](std::size_t) { return skipValue(); });
    case Kind::string:
        return scanString(nullptr);
    case Kind::number:
        return skipNumber(integral);
    case Kind::boolean:
        return skipLiteral(text_[position_] == 't' ? "true" : "false");
    case Kind::null:
        return skipLiteral("null");
    case Kind::invalid:
        break;
    }
    return syntaxError("a value");
}

bool JsonCursor::atEnd()
{
    // Readers stop right behind their value, so `{} x` reads as a complete object; only this check
    // notices the rest.
    skipSpace();
    return position_ == text_.size();
}

} // namespace velmora::engine
