/*
 * Maps each error code to its kind and message through one constant table. SyntaxError stores just
 * the code and an optional detail; kind() and message() look up the row when asked, and
 * description() joins both results through errorDescription(). The code's numeric value is the row
 * index, so the enum and the table must stay in the same order.
 */
#include "ContentBlockerConverter/Rules/SyntaxError.h"

#include <array>

namespace velmora {
namespace {

// The views point at string literals, which live as long as the program, so rows can be constant
// and returned by reference.
struct Entry {
    SyntaxError::Kind kind;
    std::string_view prefix;
    std::string_view suffix; // follows the detail, if the message has one
};

using K = SyntaxError::Kind;

// Rows follow the order of SyntaxErrorCode. For example, unsupportedOption has the value 13 and so
// reads the fourteenth row, "Unsupported modifier: ". A code added in the middle of the enum needs
// its row at the same position, or the codes after it report the wrong text.
constexpr auto kMessages = std::to_array<Entry>({
    { K::invalidRule, "The rule is too short", "" },
    { K::invalidRule, "Rule is too short", "" },
    { K::invalidRule, "$subdocument blocking rules are allowed only along with third-party or if-domain modifiers", "" },
    { K::invalidRule, "Not a cosmetic rule", "" },
    { K::invalidRule, "Rule content is empty", "" },
    { K::invalidRule, "Unsupported rule type", "" },
    { K::invalidRule, "Forbidden style in a CSS rule", "" },
    { K::invalidRule, "$path modifier cannot be empty", "" },
    { K::invalidRule, "Invalid scriptlet", "" },
    { K::invalidRule, "Invalid scriptlet params", "" },
    { K::invalidRule, "Invalid scriptlet arguments string", "" },
    { K::invalidModifier, "Empty or too short domain specified", "" },
    { K::invalidModifier, "Using regular expression for domain modifier is not supported", "" },
    { K::invalidModifier, "Unsupported modifier: ", "" },
    { K::invalidModifier, "Option ", " must not have value" },
    { K::invalidModifier, "$domain cannot be empty", "" },
    { K::invalidModifier, "$ping is not supported", "" },
    { K::invalidModifier, "$~ping is not supported", "" },
    { K::invalidModifier, "Blocking rule cannot use whitelist-only modifiers", "" },
    { K::invalidModifier, "Invalid cosmetic rule modifier", "" },
    { K::invalidModifier, "Unsupported modifier ", "" },
    { K::invalidModifier, "$domain modifier cannot be empty", "" },
    { K::invalidModifier, "Empty regular expression for path", "" },
    { K::invalidPattern, "The rule is too wide, add domain restriction or make the pattern more specific", "" },
    { K::invalidPattern, "Empty regular expression for URL", "" },
    { K::invalidPattern, "Non ASCII characters are not supported", "" },
    { K::invalidRule, "Script rules run only from trusted sources", "" },
    { K::invalidRule, "The scriptlet ", " runs only from trusted sources" },
    { K::invalidRule, "Forbidden character in a CSS selector", "" },
});

// Compares counts alone: forbiddenSelector is 28, so 29 rows are required. Two swapped rows still
// compile. A code added after forbiddenSelector must take its place in this check.
static_assert(kMessages.size() == static_cast<std::size_t>(SyntaxErrorCode::forbiddenSelector) + 1);

const Entry& entryFor(SyntaxErrorCode code)
{
    return kMessages[static_cast<std::size_t>(code)];
}

} // namespace

SyntaxError::Kind SyntaxError::kind() const
{
    return entryFor(code_).kind;
}

std::string_view SyntaxError::kindName() const
{
    switch (kind()) {
    case Kind::invalidRule: return "invalidRule";
    case Kind::invalidModifier: return "invalidModifier";
    case Kind::invalidPattern: return "invalidPattern";
    }
    // Reached only if the kind holds a value outside the enumeration; the switch returns for each
    // named one.
    return "invalidRule";
}

// The detail goes between prefix and suffix: "Option ", "foo" and " must not have value" give
// "Option foo must not have value". It is appended for every code, so one whose message has no
// name must be created without a detail.
std::string SyntaxError::message() const
{
    const Entry& entry = entryFor(code_);
    std::string text;
    text.reserve(entry.prefix.size() + detail_.size() + entry.suffix.size());
    text.append(entry.prefix).append(detail_).append(entry.suffix);
    return text;
}

std::string SyntaxError::description() const
{
    return errorDescription(kindName(), message());
}

std::string errorDescription(std::string_view memberName, std::string_view message)
{
    std::string text;
    // The fixed text around the two arguments takes 13 bytes, so 14 is enough to avoid a second
    // allocation.
    text.reserve(memberName.size() + message.size() + 14);
    text.append(memberName).append("(message: \"").append(message).append("\")");
    return text;
}

} // namespace velmora
