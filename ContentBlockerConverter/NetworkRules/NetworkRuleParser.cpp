#include "ContentBlockerConverter/NetworkRules/NetworkRuleParser.h"

namespace velmora::NetworkRuleParser {

ParseResult<RuleParts> parseRuleText(std::string_view ruleText)
{
    if (ruleText.empty())
        return syntaxError(SyntaxErrorCode::networkRuleTooShort);
    return RuleParts { ruleText, std::nullopt, false };
}

DomainInfo extractDomain(std::string_view) { return {}; }

} // namespace velmora::NetworkRuleParser
