#include "ContentBlockerConverter/ForeignSyntax/RuleConverter.h"

namespace velmora {

const RuleConverter& RuleConverter::shared()
{
    static const RuleConverter converter;
    return converter;
}

RuleConverter::Texts RuleConverter::convertRuleText(std::string_view ruleText) const
{
    if (auto texts = rewrite(ruleText))
        return std::move(*texts);
    return Texts { std::string(ruleText) };
}

std::optional<RuleConverter::Texts> RuleConverter::rewrite(std::string_view) const
{
    // Foreign dialects are not rewritten yet: every line passes through.
    return std::nullopt;
}

} // namespace velmora
