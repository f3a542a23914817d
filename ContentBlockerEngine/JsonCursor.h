#pragma once

#include "ContentBlockerEngine/EngineErrors.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::engine {

// A pull reader over JSON text for the stored engine: restoring reads a
// large, fixed-shape document, and walking the text directly into the
// engine's tables is several times faster than building a document first.
//
// Every read skips leading white space. The first failure is kept (syntax
// faults as "parse error at byte N: ...", shape faults with their place as
// in JsonRead.h) and every later read fails at once.
class JsonCursor {
public:
    enum class Kind { object, array, string, number, boolean, null, invalid };

    explicit JsonCursor(std::string_view text);

    bool failed() const { return error_.has_value(); }
    const JsonReaderError& error() const { return *error_; }
    bool fail(JsonReaderError error);
    bool syntaxError(std::string_view expected);

    // Passes over a UTF-8 byte order mark at the start of the text.
    void skipByteOrderMark()
    {
        if (position_ == 0 && text_.starts_with("\xEF\xBB\xBF"))
            position_ = 3;
    }

    std::size_t offset() const { return position_; }
    void seek(std::size_t offset) { position_ = offset; }

    // The kind of the next value, judged by its first byte.
    Kind peekKind();
    // "an object", "a string", ... as in the reader's messages.
    static std::string_view kindName(Kind kind);
    // Fails with "<path>: expected <expected>, found <kind of the next value>".
    bool typeMismatch(std::string_view path, std::string_view expected);

    // Reads `null` when it comes next.
    bool takeNull();
    bool readString(std::string& out) { return scanString(&out); }
    // An object key: a view of the text itself when the key holds no escape,
    // else of `scratch`, which receives the decoded key.
    bool readKey(std::string_view& key, std::string& scratch);
    // An integer in [minimum, maximum]; numbers with a fraction or an
    // exponent are refused.
    template <typename Path>
    bool readInteger(std::int64_t minimum, std::int64_t maximum, std::int64_t& out, const Path& path);
    // Checks and passes over one value of any kind.
    bool skipValue();

    // A `path` names the value in messages: a text, or a callable that makes
    // the text, so that the common case builds none.
    //
    // Calls onMember(key) for each member of an object, with the cursor on
    // the member's value; onMember must read or skip the value.
    template <typename Path, typename OnMember>
    bool readObject(const Path& path, OnMember&& onMember);
    // Calls onItem(index) for each item of an array, with the cursor on it.
    template <typename Path, typename OnItem>
    bool readArray(const Path& path, OnItem&& onItem);

    template <typename Path>
    static std::string pathText(const Path& path)
    {
        if constexpr (std::invocable<const Path&>)
            return std::string(path());
        else
            return std::string(path);
    }

    // True when only white space is left.
    bool atEnd();

private:
    enum class IntegerRead { ok, notInteger, outOfRange, syntaxError };

    IntegerRead scanInteger(std::int64_t minimum, std::int64_t maximum, std::int64_t& out);
    bool scanString(std::string* out);
    void skipSpace();
    bool consume(char expected);
    bool skipNumber(bool& integral);
    bool skipLiteral(std::string_view literal);
    bool enter();
    void leave() { --depth_; }

    std::string_view text_;
    std::size_t position_ = 0;
    int depth_ = 0;
    std::optional<JsonReaderError> error_;
};

template <typename Path>
bool JsonCursor::readInteger(std::int64_t minimum, std::int64_t maximum, std::int64_t& out, const Path& path)
{
    if (failed())
        return false;
    switch (scanInteger(minimum, maximum, out)) {
    case IntegerRead::ok:
        return true;
    case IntegerRead::notInteger:
        return typeMismatch(pathText(path), "an integer");
    case IntegerRead::outOfRange: {
        std::string text = pathText(path);
        return fail(JsonReaderError { (text.empty() ? text : text + ": ") + "number out of range" });
    }
    case IntegerRead::syntaxError:
        break;
    }
    return false;
}

template <typename Path, typename OnMember>
bool JsonCursor::readObject(const Path& path, OnMember&& onMember)
{
    if (failed())
        return false;
    if (peekKind() != Kind::object)
        return typeMismatch(pathText(path), "an object");
    if (!enter())
        return false;
    ++position_;
    skipSpace();
    if (position_ < text_.size() && text_[position_] == '}') {
        ++position_;
        leave();
        return true;
    }
    std::string scratch;
    std::string_view key;
    while (true) {
        if (!readKey(key, scratch) || !consume(':'))
            return false;
        if (!onMember(key) || failed())
            return false;
        skipSpace();
        if (position_ < text_.size() && text_[position_] == ',') {
            ++position_;
            continue;
        }
        if (!consume('}'))
            return false;
        leave();
        return true;
    }
}

template <typename Path, typename OnItem>
bool JsonCursor::readArray(const Path& path, OnItem&& onItem)
{
    if (failed())
        return false;
    if (peekKind() != Kind::array)
        return typeMismatch(pathText(path), "an array");
    if (!enter())
        return false;
    ++position_;
    skipSpace();
    if (position_ < text_.size() && text_[position_] == ']') {
        ++position_;
        leave();
        return true;
    }
    for (std::size_t index = 0;; ++index) {
        if (!onItem(index) || failed())
            return false;
        skipSpace();
        if (position_ < text_.size() && text_[position_] == ',') {
            ++position_;
            continue;
        }
        if (!consume(']'))
            return false;
        leave();
        return true;
    }
}

} // namespace velmora::engine
