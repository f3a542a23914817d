/*
 * Decides in one pass over the bytes whether a pattern fits the url-filter subset, and gives the
 * resulting error its text. The scan carries two pieces of state: the stack of open brackets and a
 * flag saying whether a quantifier may come next. The first byte that breaks a rule ends the scan
 * through fail, and brackets left open are noticed only at the end.
 */
#include "ContentBlockerConverter/Compilation/SafariRegex.h"

#include "ContentBlockerConverter/Rules/SyntaxError.h"

#include <vector>

namespace velmora {

std::string_view SafariRegexError::kindName() const
{
    switch (kind_) {
    case Kind::invalidRegex:
        return "invalidRegex";
    case Kind::unquantifiableCharacter:
        return "unquantifiableCharacter";
    case Kind::digitRange:
        return "digitRange";
    case Kind::pipeCondition:
        return "pipeCondition";
    case Kind::nonASCII:
        return "nonASCII";
    case Kind::unbalancedParentheses:
        return "unbalancedParentheses";
    case Kind::unsupportedMetaCharacter:
        return "unsupportedMetaCharacter";
    }
    // With no default label, a compiler can warn when a new Kind has no case here; a value outside
    // the list yields an empty name.
    return {};
}

std::string SafariRegexError::description() const { return errorDescription(kindName(), message_); }

namespace SafariRegex {
namespace {

std::unexpected<SafariRegexError> fail(SafariRegexError::Kind kind, std::string_view message)
{
    return std::unexpected(SafariRegexError(kind, message));
}

// The bytes a backslash may escape: the metacharacters and "/".
bool isEscapable(char c)
{
    switch (c) {
    case '$':
    case '(':
    case ')':
    case '*':
    case '+':
    case '.':
    case '/':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

} // namespace

std::expected<void, SafariRegexError> isRegexSupported(std::string_view pattern)
{
    using Kind = SafariRegexError::Kind;

    // Open "(" and "[". Patterns rarely nest more than a few levels.
    std::vector<char> stack;
    // Starts false, so a leading "*" has nothing to repeat and is refused.
    bool quantifiable = false;
    const std::size_t size = pattern.size();

    for (std::size_t i = 0; i < size; ++i) {
        const char c = pattern[i];
        const bool inBrackets = !stack.empty() && stack.back() == '[';

        // The cast matters where char is signed: there byte 0xC3 is negative and would never
        // compare as 0x80 or more.
        if (static_cast<unsigned char>(c) >= 0x80)
            return fail(Kind::nonASCII, "Found non-ASCII character");

        switch (c) {
        case '\\':
            // Tested before pattern[i + 1] is read, which keeps that read in range.
            if (i + 1 == size)
                return fail(Kind::invalidRegex, "Unsupporteed escape sequence");
            if (!isEscapable(pattern[i + 1]))
                return fail(Kind::invalidRegex, "Unsupported escape sequence");
            quantifiable = true;
            // Skips the escaped byte, so the "(" in "\(a" is not pushed as an open group.
            ++i;
            break;
        case '*':
        case '+':
        case '?':
            if (!quantifiable && !inBrackets)
                return fail(Kind::unquantifiableCharacter, "Unquantifiable chacter");
            // One quantifier uses up the element before it: in "a+?" the "+" passes and the "?" is
            // refused.
            quantifiable = false;
            break;
        case '$':
            if (i + 1 != size && !inBrackets)
                return fail(Kind::invalidRegex, "Invalid regex: unescaped $ in the middle");
            quantifiable = false;
            break;
        case '^':
            // Goes by position in the whole pattern, not in the group: "(^a)" has "^" at index 1
            // and fails.
            if (i != 0 && !inBrackets)
                return fail(Kind::invalidRegex, "Invalid regex: unescaped ^ in the middle");
            quantifiable = false;
            break;
        case '(':
            if (!inBrackets) {
                stack.push_back('(');
                quantifiable = false;
            }
            break;
        case ')':
            if (!inBrackets) {
                if (stack.empty() || stack.back() != '(')
                    return fail(Kind::unbalancedParentheses, "Unbalanced brackets");
                stack.pop_back();
            }
            quantifiable = true;
            break;
        case '[':
            // Pushed inside brackets too, unlike "(", so "[[a]]" needs both closers and "[[a]"
            // ends with one entry left.
            stack.push_back('[');
            quantifiable = false;
            break;
        case ']':
            if (stack.empty() || stack.back() != '[')
                return fail(Kind::unbalancedParentheses, "Unbalanced square brackets");
            stack.pop_back();
            quantifiable = true;
            break;
        case '|':
            if (!inBrackets)
                return fail(Kind::pipeCondition, "Pipe conditions not supported");
            break;
        case '{':
        case '}':
            if (!inBrackets)
                return fail(Kind::digitRange, "Digit ranges not supported");
            break;
        default:
            quantifiable = true;
            break;
        }
    }

    if (!stack.empty())
        return fail(Kind::unbalancedParentheses, "Unbalanced parentheses");
    return {};
}

} // namespace SafariRegex
} // namespace velmora
