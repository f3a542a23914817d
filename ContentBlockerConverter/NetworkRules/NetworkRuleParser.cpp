#include "ContentBlockerConverter/NetworkRules/NetworkRuleParser.h"

#include "ContentBlockerConverter/NetworkRules/PrefixMatcher.h"

namespace velmora::NetworkRuleParser {

ParseResult<RuleParts> parseRuleText(std::string_view ruleText)
{
    if (ruleText.empty())
        return syntaxError(SyntaxErrorCode::networkRuleTooShort);

    const bool whitelist = ruleText.starts_with("@@");
    const std::size_t patternStart = whitelist ? 2 : 0;
    const std::size_t last = ruleText.size() - 1;

    // Walk back to the last "$" that is neither escaped nor the end of a
    // regular expression ("/banner$/").
    for (std::size_t i = ruleText.size(); i-- > patternStart;) {
        if (ruleText[i] != '$')
            continue;
        if (i > patternStart && ruleText[i - 1] == '\\')
            continue;
        if (i < last && ruleText[i + 1] == '/')
            continue;
        if (i == last)
            break; // a trailing "$" belongs to the pattern
        return RuleParts { ruleText.substr(patternStart, i - patternStart), ruleText.substr(i + 1), whitelist };
    }
    return RuleParts { ruleText.substr(patternStart), std::nullopt, whitelist };
}

DomainInfo extractDomain(std::string_view pattern)
{
    std::size_t start = 0;
    if (auto match = PrefixMatcher::urlPrefixes().matchPrefix(pattern))
        start = match->lastIndex + 1;

    std::size_t end = start;
    for (; end < pattern.size(); ++end) {
        const auto c = static_cast<unsigned char>(pattern[end]);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80)
            continue;
        if (c == '-' || c == '.') {
            if (end == start)
                return {};
            continue;
        }
        if ((c == '$' || c == '/' || c == '^') && end > start)
            break;
        return {};
    }

    // Shorter names are more likely a fragment of a path than a host.
    if (end - start <= 4)
        return {};
    return DomainInfo { pattern.substr(start, end - start), pattern.size() - end > 1 };
}

} // namespace velmora::NetworkRuleParser
