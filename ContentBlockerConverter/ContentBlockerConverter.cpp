#include "ContentBlockerConverter/ContentBlockerConverter.h"

#include "ContentBlockerConverter/Compilation/BlockerEntryFactory.h"
#include "ContentBlockerConverter/Compilation/Compiler.h"
#include "ContentBlockerConverter/Compilation/Distributor.h"
#include "ContentBlockerConverter/CosmeticRules/CosmeticRule.h"
#include "ContentBlockerConverter/NetworkRules/NetworkRule.h"
#include "ContentBlockerConverter/RuleFactory/RuleFactory.h"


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

ConversionResult ContentBlockerConverter::convertArray(std::span<const std::string> rules, const Options& options) const
{
    return convertArray(rules, options.safariVersion, options.optimize, options.advancedBlocking, options.advancedBlockingFormat,
        options.maxJsonSizeBytes, options.progress, options.diagnostics);
}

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
    if (reportFailures)
        ruleFactory.setFailureObserver(diagnostics->onRuleFailure);

    const bool advancedJson = advancedBlocking && advancedBlockingFormat == AdvancedBlockingFormat::json;
    BlockerEntryFactory entryFactory(advancedJson, errorsCounter, safariVersion);
    Compiler compiler(optimize, advancedJson, entryFactory);

    // Each rule is compiled as soon as it is made and let go right after, so
    // the rules of a list are never all held at once.
    Compiler::Session session(compiler, reportFailures ? Compiler::Session::FailureObserver(diagnostics->onRuleFailure) : nullptr);
    std::size_t inputBytes = 0;
    for (const std::string& line : rules)
        inputBytes += line.size();
    session.reserve(inputBytes);
    const bool advancedText = advancedBlocking && advancedBlockingFormat == AdvancedBlockingFormat::txt;
    // The text output lists non-network rules first, then network rules.
    struct TextPart {
        std::string text;
        bool empty = true;
        void add(std::string_view line)
        {
            if (!empty)
                text.push_back('\n');
            text.append(line);
            empty = false;
        }
    };
    TextPart cosmeticText;
    TextPart networkText;
    const bool completed = ruleFactory.forEachRule(rules, safariVersion, progress, [&](std::size_t lineIndex, RulePtr rule) {
        if (advancedText) {
            TextRoute route = routeForTextOutput(*rule);
            if (route != TextRoute::compileOnly)
                (rule->isNetworkRule() ? networkText : cosmeticText).add(rule->ruleText);
            if (route == TextRoute::advancedOnly)
                return;
        }
        session.add(*rule, lineIndex);
    });
    if (!completed || isCancelled(progress))
        return ConversionResult::empty();

    StreamedCompilation compilation = std::move(session).finish(progress);
    compilation.lists.errorsCount = errorsCounter.count;
    compilation.lists.message = createMessage(compilation);

    Distributor distributor(limit, advancedJson, maxJsonSizeBytes);
    ConversionResult result = distributor.createConversionResult(std::move(compilation));
    if (advancedText) {
        std::string text = std::move(cosmeticText.text);
        if (!cosmeticText.empty && !networkText.empty)
            text.push_back('\n');
        text.append(networkText.text);
        result.advancedBlockingText = std::move(text);
    }
    return result;
}

namespace {

std::string messageFor(int rulesCount, int errorsCount, const PerCategory<std::size_t>& counts)
{
    std::string message = "Rules converted:  ";
    message.append(std::to_string(rulesCount)).append(" (").append(std::to_string(errorsCount)).append(" errors)");
    for (EntryCategory category : summaryOrder)
        message.append("\n").append(categoryInfo(category).summaryLabel).append(": ").append(std::to_string(counts[category]));
    return message;
}

} // namespace

std::string ContentBlockerConverter::createMessage(const CompilationResult& result)
{
    PerCategory<std::size_t> counts;
    for (const EntryCategoryInfo& info : entryCategories)
        counts[info.category] = result.entries[info.category].size();
    return messageFor(result.rulesCount, result.errorsCount, counts);
}

std::string ContentBlockerConverter::createMessage(const StreamedCompilation& result)
{
    PerCategory<std::size_t> counts;
    for (const EntryCategoryInfo& info : entryCategories)
        counts[info.category] = result.count(info.category);
    return messageFor(result.lists.rulesCount, result.lists.errorsCount, counts);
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
