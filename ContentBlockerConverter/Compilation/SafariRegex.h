#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velmora {

// Why a regular expression falls outside the browser's url-filter subset.
class SafariRegexError {
public:
    enum class Kind : std::uint8_t {
        invalidRegex,
        unquantifiableCharacter,
        digitRange,
        pipeCondition,
        nonASCII,
        unbalancedParentheses,
        unsupportedMetaCharacter,
    };

    SafariRegexError(Kind kind, std::string_view message) : kind_(kind), message_(message) {}

    Kind kind() const { return kind_; }
    std::string_view kindName() const;
    const std::string& message() const { return message_; }
    // invalidRegex(message: "Unsupported escape sequence")
    std::string description() const;

    friend bool operator==(const SafariRegexError&, const SafariRegexError&) = default;

private:
    Kind kind_;
    std::string message_;
};

// The browser's content blocker accepts only a small regular-expression
// subset in "url-filter": no alternation, no counted repetition, no escapes
// other than of metacharacters, "^" and "$" only at the ends, ASCII only.
// One left-to-right scan with a bracket stack; reports the first problem.
namespace SafariRegex {
std::expected<void, SafariRegexError> isRegexSupported(std::string_view pattern);
}

} // namespace velmora
