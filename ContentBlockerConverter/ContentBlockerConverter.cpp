#include "ContentBlockerConverter/ContentBlockerConverter.h"

#include "ContentBlockerConverter/Compilation/BlockerEntryFactory.h"
#include "ContentBlockerConverter/Compilation/Compiler.h"
#include "ContentBlockerConverter/Compilation/Distributor.h"
#include "ContentBlockerConverter/CosmeticRules/CosmeticRule.h"
#include "ContentBlockerConverter/NetworkRules/NetworkRule.h"
#include "ContentBlockerConverter/RuleFactory/RuleFactory.h"

#include <unordered_map>

namespace velmora {
namespace {

// Rules that go to the advanced text output, and whether they are compiled
// too (exceptions must reach both outputs).
enum class TextRoute { compileOnly, advancedOnly, both };

TextRoute routeForTextOutput(const Rule& rule)
{
    if (const NetworkRule* network = rule.asNetworkRule()) {
        if (network->isDocumentWhiteList || network->isCssExceptionRule || network->isJsInject)
            return TextRoute::both;
    }
    if (rule.isScript)
        return TextRoute::advancedOnly;
    if (const CosmeticRule* cosmetic = rule.asCosmeticRule()) {
        if (cosmetic->isExtendedCss || cosmetic->isInjectCss)
            return TextRoute::advancedOnly;
    }
    return TextRoute::compileOnly;
}

} // namespace

ConversionResult ContentBlockerConverter::convertArray(std::span<const std::string> rules, SafariVersion safariVersion,
    bool optimize, bool advancedBlocking, AdvancedBlockingFormat advancedBlockingFormat,
    std::optional<std::int64_t> maxJsonSizeBytes, const CancellationHandle* progress, const Diagnostics* diagnostics) const
{
    const int limit = safariVersion.rulesLimit();
    if (rules.empty() || (rules.size() == 1 && rules[0].empty()))
        return ConversionResult::empty();

    ErrorsCounter errorsCounter;
    if (isCancelled(progress))
        return ConversionResult::empty();

    RuleFactory ruleFactory(errorsCounter);
    const bool reportFailures = diagnostics && diagnostics->onRuleFailure;
    // Where each rule came from, so that conversion failures name their line.
    std::unordered_map<const Rule*, std::size_t> ruleLines;
    if (reportFailures) {
        ruleFactory.setFailureObserver(diagnostics->onRuleFailure);
        ruleFactory.setCreationObserver([&](std::size_t lineIndex, const Rule& rule) { ruleLines.emplace(&rule, lineIndex); });
    }
    std::vector<RulePtr> parsed = ruleFactory.createRules(rules, safariVersion, progress);

    const bool advancedJson = advancedBlocking && advancedBlockingFormat == AdvancedBlockingFormat::json;
    BlockerEntryFactory entryFactory(advancedJson, errorsCounter, safariVersion);
    Compiler compiler(optimize, advancedJson, entryFactory);
    if (reportFailures) {
        compiler.setFailureObserver([&](const Rule& rule, std::string_view error) {
            auto line = ruleLines.find(&rule);
            diagnostics->onRuleFailure(line == ruleLines.end() ? 0 : line->second, rule.ruleText, error);
        });
    }
    if (isCancelled(progress))
        return ConversionResult::empty();

    CompilationResult compilation;
    std::optional<std::string> advancedText;
    if (advancedBlocking && advancedBlockingFormat == AdvancedBlockingFormat::txt) {
        std::vector<RulePtr> compileList;
        compileList.reserve(parsed.size());
        std::string text;
        bool first = true;
        for (RulePtr& rule : parsed) {
            TextRoute route = routeForTextOutput(*rule);
            if (route != TextRoute::compileOnly) {
                if (!first)
                    text.push_back('\n');
                text.append(rule->ruleText);
                first = false;
            }
            if (route != TextRoute::advancedOnly)
                compileList.push_back(std::move(rule));
        }
        compilation = compiler.compileRules(compileList, progress);
        advancedText = std::move(text);
    } else {
        compilation = compiler.compileRules(parsed, progress);
    }

    compilation.errorsCount = errorsCounter.count;
    compilation.message = createMessage(compilation);

    Distributor distributor(limit, advancedJson, maxJsonSizeBytes);
    ConversionResult result = distributor.createConversionResult(compilation);
    result.advancedBlockingText = std::move(advancedText);
    return result;
}

std::string ContentBlockerConverter::createMessage(const CompilationResult& r)
{
    std::string message = "Rules converted:  ";
    message.append(std::to_string(r.rulesCount)).append(" (").append(std::to_string(r.errorsCount)).append(" errors)");
    auto line = [&](std::string_view label, const std::vector<BlockerEntry>& list) {
        message.append(label).append(std::to_string(list.size()));
    };
    line("\nBasic rules: ", r.urlBlocking);
    line("\nBasic important rules: ", r.important);
    line("\nElemhide rules (wide): ", r.cssBlockingWide);
    line("\nElemhide rules (generic domain sensitive): ", r.cssBlockingGenericDomainSensitive);
    line("\nExceptions Elemhide (wide): ", r.cssBlockingGenericHideExceptions);
    line("\nElemhide rules (domain-sensitive): ", r.cssBlockingDomainSensitive);
    line("\nCssInject rules (domain-sensitive): ", r.cssInjects);
    line("\nScript rules: ", r.script);
    line("\nScriptlets rules: ", r.scriptlets);
    line("\nExtended Css Elemhide rules (wide): ", r.extendedCssBlockingWide);
    line("\nExtended Css Elemhide rules (generic domain sensitive): ", r.extendedCssBlockingGenericDomainSensitive);
    line("\nExtended Css Elemhide rules (domain-sensitive): ", r.extendedCssBlockingDomainSensitive);
    line("\nExceptions (elemhide): ", r.cssElemhide);
    line("\nExceptions (important): ", r.importantExceptions);
    line("\nExceptions (document): ", r.documentExceptions);
    line("\nExceptions (jsinject): ", r.scriptJsInjectExceptions);
    line("\nExceptions (other): ", r.other);
    return message;
}

std::string ContentBlockerConverter::allowlistRuleForDomain(std::string_view domain)
{
    std::string rule = "@@||";
    rule.append(domain).append("$document");
    return rule;
}

std::optional<std::string> ContentBlockerConverter::invertedAllowlistRuleForDomains(std::span<const std::string> domains)
{
    std::string joined;
    for (const std::string& domain : domains) {
        if (domain.empty())
            continue;
        if (!joined.empty())
            joined.append("|~");
        joined.append(domain);
    }
    if (joined.empty())
        return std::nullopt;
    return "@@||*$document,domain=~" + joined;
}

} // namespace velmora
