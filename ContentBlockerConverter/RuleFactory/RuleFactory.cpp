#include "ContentBlockerConverter/RuleFactory/RuleFactory.h"

#include "ContentBlockerConverter/CosmeticRules/CosmeticRule.h"
#include "ContentBlockerConverter/ForeignSyntax/RuleConverter.h"
#include "ContentBlockerConverter/NetworkRules/NetworkRule.h"
#include "ContentBlockerConverter/Support/Logger.h"
#include "ContentBlockerConverter/Support/Text.h"

namespace velmora {
namespace {

std::string diagnosticLine(const SyntaxError& error, std::string_view text)
{
    std::string line = "(RuleFactory) - Unexpected error: ";
    line.append(error.description()).append(" while creating rule from: ").append(text);
    return line;
}

} // namespace

bool RuleFactory::isComment(std::string_view text)
{
    if (text.empty())
        return false;
    if (text[0] == '!')
        return true;
    return text[0] == '#' && (text.size() == 1 || text[1] == ' ');
}

ParseResult<RulePtr> RuleFactory::createRule(std::string_view ruleText, SafariVersion version)
{
    if (ruleText.empty() || isComment(ruleText))
        return RulePtr();
    // Rule texts end up in the JSON, which must be UTF-8: ill-formed
    // sequences become U+FFFD before parsing.
    std::string sanitized;
    if (!text::isValidUtf8(ruleText)) {
        sanitized = text::sanitizeUtf8(ruleText);
        ruleText = sanitized;
    }

    ParseResult<RulePtr> result = [&]() -> ParseResult<RulePtr> {
        if (ruleText.size() < 3)
            return syntaxError(SyntaxErrorCode::ruleTooShort);
        if (findCosmeticRuleMarker(ruleText))
            return CosmeticRule::parse(ruleText, version);
        return NetworkRule::parse(ruleText, version);
    }();
    if (!result && Logger::isEnabled())
        Logger::log(diagnosticLine(result.error(), ruleText));
    return result;
}

std::vector<RulePtr> RuleFactory::createRules(std::span<const std::string> lines, SafariVersion version, const CancellationHandle* progress) const
{
    std::vector<RulePtr> result;
    std::vector<std::shared_ptr<NetworkRule>> networkRules;
    BadfilterMap badfilterRules;
    networkRules.reserve(lines.size());

    const RuleConverter& converter = RuleConverter::shared();

    auto addText = [&](std::size_t lineIndex, std::string_view text) {
        if (text.empty() || isComment(text))
            return;
        auto created = createRule(text, version);
        if (!created) {
            errorsCounter_.count += 1;
            if (failureObserver_)
                failureObserver_(lineIndex, text, created.error().description());
            return;
        }
        RulePtr& rule = *created;
        if (!rule)
            return;
        if (creationObserver_)
            creationObserver_(lineIndex, *rule);
        if (rule->isNetworkRule()) {
            auto network = std::static_pointer_cast<NetworkRule>(rule);
            if (network->badfilter)
                badfilterRules[network->urlRuleText].push_back(std::move(network));
            else
                networkRules.push_back(std::move(network));
        } else {
            result.push_back(std::move(rule));
        }
    };

    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (isCancelled(progress))
            return {};
        std::string_view line = text::trimWhitespace(lines[index]);
        if (line.empty() || isComment(line))
            continue;

        auto rewritten = converter.rewrite(line);
        if (!rewritten) {
            if (isCancelled(progress))
                return {};
            addText(index, line);
            continue;
        }
        for (const auto& text : *rewritten) {
            if (isCancelled(progress))
                return {};
            if (text)
                addText(index, *text);
        }
    }
    if (isCancelled(progress))
        return {};

    auto surviving = applyBadfilterRules(std::move(networkRules), badfilterRules);
    result.reserve(result.size() + surviving.size());
    for (auto& rule : surviving)
        result.push_back(std::move(rule));
    return result;
}

std::vector<std::shared_ptr<NetworkRule>> RuleFactory::applyBadfilterRules(std::vector<std::shared_ptr<NetworkRule>> rules, const BadfilterMap& badfilterRules)
{
    if (badfilterRules.empty())
        return rules;
    std::erase_if(rules, [&](const std::shared_ptr<NetworkRule>& rule) {
        auto it = badfilterRules.find(rule->urlRuleText);
        if (it == badfilterRules.end())
            return false;
        for (const auto& badfilter : it->second)
            if (rule->negatesBadfilter(*badfilter))
                return true;
        return false;
    });
    return rules;
}

} // namespace velmora
