/*
 * Files one run: the rule factory makes a rule of a line, fileRule() decides where it goes, and
 * the rule is let go before the next. A script must first pass the trust check; then, in the text
 * format, the rule's route sends it to the advanced text, the compiler session or both. Failures
 * of the factories and of the trust check go into the run's one error counter.
 */
#include "ContentBlockerConverter/Pipeline/FilingRun.h"

#include "ContentBlockerConverter/CosmeticRules/CosmeticRule.h"
#include "ContentBlockerConverter/CosmeticRules/ScriptTrust.h"
#include "ContentBlockerConverter/NetworkRules/NetworkRule.h"

namespace velmora {
namespace {

// Rules that go to the advanced text output, and whether they are compiled
// too (exceptions must reach both outputs).
enum class TextRoute { compileOnly, advancedOnly, both };

// The first match wins. Network exceptions are tested before isScript, so they are compiled as
// well as copied, while a script, extended CSS or injected CSS rule goes to the text alone.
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

// `empty` is kept apart from the text because a blank line counts as a line: adding "" and then
// "a" gives "\na", not "a".
void AdvancedRuleText::Part::add(std::string_view line)
{
    if (!empty)
        text.push_back('\n');
    text.append(line);
    empty = false;
}

void AdvancedRuleText::append(AdvancedRuleText&& later)
{
    // The later part goes in as one piece: "a\nb" followed by "c\nd" gives "a\nb\nc\nd". Testing
    // for empty avoids a stray line break.
    if (!later.cosmetic_.empty)
        cosmetic_.add(later.cosmetic_.text);
    if (!later.network_.empty)
        network_.add(later.network_.text);
}

std::string AdvancedRuleText::take() &&
{
    if (!network_.empty)
        cosmetic_.add(network_.text);
    return std::move(cosmetic_.text);
}

FilingRun::FilingRun(const RunPlan::Run& run, const ConversionSettings& settings, const ListLookAhead& ahead, FilingMode mode, SpillFile* spill)
    : run_(run)
    , settings_(settings)
    , ahead_(ahead)
    , ruleFactory_(errors_)
    , entryFactory_(settings.advancedJson, errors_, settings.options.safariVersion)
    , compiler_(settings.options.optimize, settings.advancedJson, entryFactory_)
    , session_(compiler_, settings.failureObserver())
{
    // Each run's lists stay its own (the first run's session takes the
    // others' as parts): room for its own lines.
    session_.reserve(run.lineCount);
    if (spill)
        session_.spillTo(*spill);
    if (settings.countsAdvancedOnly)
        session_.countAdvancedOnly();
    if (ahead.scriptletExceptions())
        session_.finishScriptletsWith(ahead.scriptletExceptions());
    // A later pass parses the same lines again, so the factory then gets no observer and parse
    // failures are not reported twice.
    if (settings.observesFailures && !mode.parseFailuresReported)
        ruleFactory_.setFailureObserver(settings.failureObserver());
    if (mode.limitsSharedUrlFilters)
        session_.limitSharedUrlFilters();
}

bool FilingRun::file()
{
    const ConversionOptions& options = settings_.options;
    return std::visit(
        [&](const auto& lines) {
            return ruleFactory_.forEachRule(lines, run_.firstLineIndex, ahead_.badfilterRules(), options.safariVersion, options.progress,
                [&](std::size_t lineIndex, RulePtr rule) { fileRule(lineIndex, *rule); });
        },
        run_.lines);
}

void FilingRun::fileRule(std::size_t lineIndex, Rule& rule)
{
    // Must come before the routing below: a refused script is counted as an error and reaches
    // neither output.
    if (rule.isScript && !settings_.options.trustedLines.contains(lineIndex)) {
        if (std::optional<SyntaxError> refusal = trustRequirement(rule)) {
            errors_.count += 1;
            if (settings_.observesFailures)
                settings_.client.ruleFailed(lineIndex, rule.ruleText, refusal->description());
            return;
        }
    }
    if (settings_.advancedText) {
        const TextRoute route = routeForTextOutput(rule);
        if (route != TextRoute::compileOnly)
            advancedText_.add(rule);
        if (route == TextRoute::advancedOnly)
            return;
    }
    session_.add(rule, lineIndex);
}

} // namespace velmora
