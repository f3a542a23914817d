#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velmora {

// Why a rule text could not be parsed. Every message of rule parsing lives in
// SyntaxError.cpp; a code names one message, and the few messages that end
// with a name ("Unsupported modifier: foo") carry that name as `detail`.
// Parsing returns errors as values (std::expected), never by throwing, so a
// list with thousands of unsupported rules costs no more than a clean one.
enum class SyntaxErrorCode : std::uint8_t {
    // invalidRule
    ruleTooShort,                   // "The rule is too short"
    networkRuleTooShort,            // "Rule is too short"
    subdocumentNeedsScope,          // "$subdocument blocking rules are allowed only along with ..."
    notCosmeticRule,                // "Not a cosmetic rule"
    emptyRuleContent,               // "Rule content is empty"
    unsupportedRuleType,            // "Unsupported rule type"
    forbiddenStyle,                 // "Forbidden style in a CSS rule"
    emptyPathModifier,              // "$path modifier cannot be empty"
    invalidScriptlet,               // "Invalid scriptlet"
    invalidScriptletParams,         // "Invalid scriptlet params"
    invalidScriptletArguments,      // "Invalid scriptlet arguments string"
    // invalidModifier
    emptyOrShortDomain,             // "Empty or too short domain specified"
    regexDomainUnsupported,         // "Using regular expression for domain modifier is not supported"
    unsupportedOption,              // "Unsupported modifier: " + detail
    optionMustNotHaveValue,         // "Option " + detail + " must not have value"
    emptyDomainOption,              // "$domain cannot be empty"
    pingUnsupported,                // "$ping is not supported"
    negatedPingUnsupported,         // "$~ping is not supported"
    whitelistOnlyModifier,          // "Blocking rule cannot use whitelist-only modifiers"
    invalidCosmeticModifier,        // "Invalid cosmetic rule modifier"
    unsupportedCosmeticModifier,    // "Unsupported modifier " + detail
    emptyCosmeticDomainModifier,    // "$domain modifier cannot be empty"
    emptyPathRegex,                 // "Empty regular expression for path"
    // invalidPattern
    ruleTooWide,                    // "The rule is too wide, add domain restriction or ..."
    emptyUrlRegex,                  // "Empty regular expression for URL"
    nonAsciiPattern,                // "Non ASCII characters are not supported"
    // invalidRule, from an untrusted source (CosmeticRules/ScriptTrust.h)
    untrustedScript,                // "Script rules run only from trusted sources"
    untrustedScriptlet,             // "The scriptlet " + detail + " runs only from trusted sources"
    // invalidRule (CosmeticRules/CssSafety.h)
    forbiddenSelector,              // "Forbidden character in a CSS selector"
};

class SyntaxError {
public:
    enum class Kind : std::uint8_t { invalidRule, invalidModifier, invalidPattern };

    SyntaxError(SyntaxErrorCode code, std::string detail = {}) : code_(code), detail_(std::move(detail)) {}

    SyntaxErrorCode code() const { return code_; }
    Kind kind() const;
    // "invalidRule", "invalidModifier" or "invalidPattern".
    std::string_view kindName() const;
    // The exact message, e.g. "Unsupported modifier: foo".
    std::string message() const;
    // The default text form: invalidModifier(message: "Unsupported modifier: foo").
    std::string description() const;

    friend bool operator==(const SyntaxError&, const SyntaxError&) = default;

private:
    SyntaxErrorCode code_;
    std::string detail_;
};

template <typename T>
using ParseResult = std::expected<T, SyntaxError>;

inline std::unexpected<SyntaxError> syntaxError(SyntaxErrorCode code, std::string detail = {})
{
    return std::unexpected(SyntaxError(code, std::move(detail)));
}

// The default text form shared by every error type of the system:
// name + "(message: \"" + message + "\")".
std::string errorDescription(std::string_view memberName, std::string_view message);

} // namespace velmora
