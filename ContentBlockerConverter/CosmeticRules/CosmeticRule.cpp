#include "ContentBlockerConverter/CosmeticRules/CosmeticRule.h"

namespace velmora {

// Placeholder until cosmetic-rule parsing lands.
std::optional<CosmeticMarkerMatch> findCosmeticRuleMarker(std::string_view) { return std::nullopt; }
bool isExtendedCssContent(std::string_view, SafariVersion) { return false; }

ParseResult<std::shared_ptr<CosmeticRule>> CosmeticRule::parse(std::string_view, SafariVersion)
{
    return syntaxError(SyntaxErrorCode::notCosmeticRule);
}

} // namespace velmora
