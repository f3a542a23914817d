#pragma once

#include "ContentBlockerConverter/Rules/SyntaxError.h"

#include <optional>
#include <string_view>

namespace velmora {

// Text operations on network rules, shared with the foreign-syntax converter,
// the entry factory and the compiler. All results are views into the input.
namespace NetworkRuleParser {

struct RuleParts {
    std::string_view pattern;
    std::optional<std::string_view> options;
    bool whitelist = false;
};

// "@@||example.org^$script" -> { pattern "||example.org^", options "script", whitelist }.
// The options separator is the last "$" not escaped by "\" and not followed
// by "/" (so "/banner$/" stays a pattern). Fails only on the empty text.
ParseResult<RuleParts> parseRuleText(std::string_view ruleText);

struct DomainInfo {
    std::string_view domain; // empty when the pattern names no host
    bool hasPathAfterHost = false;
};

// The host name a URL pattern starts with, after one of the known prefixes
// ("||", "|https://", "://", ...): "||example.org^" -> "example.org".
// Host names of 4 bytes or fewer, or with upper-case letters, give nothing.
DomainInfo extractDomain(std::string_view pattern);

} // namespace NetworkRuleParser

} // namespace velmora
