#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace velmora {

// The engine's failures are values, like the converter's: loading and
// restoring return std::expected<..., EngineFailure>, never throw.

// The advanced-blocking text could not be taken as UTF-8 data.
class ContentBlockerError {
public:
    enum class Kind { invalidJson };

    static ContentBlockerError invalidJson(std::string json) { return ContentBlockerError(std::move(json)); }

    Kind kind() const { return Kind::invalidJson; }
    // The rejected input text.
    const std::string& json() const { return json_; }
    // "Invalid JSON: " + the input text.
    std::string debugDescription() const;

    friend bool operator==(const ContentBlockerError&, const ContentBlockerError&) = default;

private:
    explicit ContentBlockerError(std::string json) : json_(std::move(json)) { }
    std::string json_;
};

// The JSON reader's own failure: the text is not JSON, or its JSON does not
// have the expected shape. The message names the place, e.g.
// "[2].action.type: expected a string".
struct JsonReaderError {
    std::string message;

    const std::string& description() const { return message; }
    friend bool operator==(const JsonReaderError&, const JsonReaderError&) = default;
};

// A stored engine that this build does not restore.
class EngineError {
public:
    enum class Kind { schemeError };

    static EngineError schemeError(std::string message) { return EngineError(std::move(message)); }

    Kind kind() const { return Kind::schemeError; }
    // "Version expected 1, but received 2".
    const std::string& message() const { return message_; }
    // The default text form: schemeError(message: "Version expected 1, but received 2").
    std::string description() const;

    friend bool operator==(const EngineError&, const EngineError&) = default;

private:
    explicit EngineError(std::string message) : message_(std::move(message)) { }
    std::string message_;
};

using EngineFailure = std::variant<ContentBlockerError, JsonReaderError, EngineError>;

// The failure's text form: the debug description, the reader's message or
// the default text form, by kind.
std::string describe(const EngineFailure& failure);

} // namespace velmora
