#include "ContentBlockerConverter/NetworkRules/NetworkRule.h"

namespace velmora {

// Placeholder until network-rule parsing lands: every text is unsupported.
ParseResult<std::shared_ptr<NetworkRule>> NetworkRule::parse(std::string_view, SafariVersion)
{
    return syntaxError(SyntaxErrorCode::networkRuleTooShort);
}

bool NetworkRule::isRegexRule() const { return false; }
bool NetworkRule::negatesBadfilter(const NetworkRule&) const { return false; }

} // namespace velmora
