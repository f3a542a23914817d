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

bool isCancelledByBadfilter(const NetworkRule& rule, const RuleFactory::BadfilterMap& badfilterRules)
{
    if (badfilterRules.empty())
        return false;
    auto it = badfilterRules.find(rule.urlRuleText);
    if (it == badfilterRules.end())
        return false;
    for (const auto& badfilter : it->second)
        if (rule.negatesBadfilter(*badfilter))
            return true;
    return false;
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

namespace {

std::vector<std::string_view> viewsOf(std::span<const std::string> lines)
{
    return std::vector<std::string_view>(lines.begin(), lines.end());
}

// Calls `visit` with the index and every native text of each line that
// `wanted` takes; false when cancelled.
template <typename Lines, typename Wanted, typename Visit>
bool forEachText(const Lines& lines, std::size_t firstLineIndex, const CancellationHandle* progress, Wanted&& wanted, Visit&& visit)
{
    const RuleConverter& converter = RuleConverter::shared();
    std::size_t index = 0;
    for (auto next = lines.begin(); next != lines.end(); ++next, ++index) {
        if (isCancelled(progress))
            return false;
        const std::string_view whole = *next;
        if (!wanted(whole))
            continue;
        std::string_view line = text::trimWhitespace(whole);
        if (line.empty() || RuleFactory::isComment(line))
            continue;

        auto rewritten = converter.rewrite(line);
        if (!rewritten) {
            if (isCancelled(progress))
                return false;
            visit(firstLineIndex + index, line);
            continue;
        }
        for (const auto& text : *rewritten) {
            if (isCancelled(progress))
                return false;
            if (text)
                visit(firstLineIndex + index, *text);
        }
    }
    return !isCancelled(progress);
}

} // namespace

std::vector<RulePtr> RuleFactory::createRules(std::span<const std::string> lines, SafariVersion version, const CancellationHandle* progress) const
{
    return createRules(viewsOf(lines), version, progress);
}

std::vector<RulePtr> RuleFactory::createRules(std::span<const std::string_view> lines, SafariVersion version, const CancellationHandle* progress) const
{
    std::vector<RulePtr> result;
    std::vector<RulePtr> networkRules;
    networkRules.reserve(lines.size());
    const bool completed = forEachRule(lines, version, progress, [&](std::size_t, RulePtr rule) {
        (rule->isNetworkRule() ? networkRules : result).push_back(std::move(rule));
    });
    if (!completed)
        return {};
    result.reserve(result.size() + networkRules.size());
    for (auto& rule : networkRules)
        result.push_back(std::move(rule));
    return result;
}

bool RuleFactory::forEachRule(std::span<const std::string> lines, SafariVersion version, const CancellationHandle* progress, const RuleSink& sink) const
{
    return forEachRule(viewsOf(lines), version, progress, sink);
}

bool RuleFactory::forEachRule(std::span<const std::string_view> lines, SafariVersion version, const CancellationHandle* progress, const RuleSink& sink) const
{
    std::optional<BadfilterMap> badfilterRules = collectBadfilterRules(lines, version, progress);
    return badfilterRules && forEachRule(lines, 0, *badfilterRules, version, progress, sink);
}

template <typename Lines>
bool RuleFactory::lookAheadOf(const Lines& lines, LineFilter wanted, SafariVersion version, const CancellationHandle* progress,
    const RuleSink& sink)
{
    // The main pass counts and logs the failures.
    Logger::Mute mute;
    return forEachText(lines, 0, progress, wanted, [&](std::size_t lineIndex, std::string_view text) {
        if (text.empty() || isComment(text))
            return;
        auto created = createRule(text, version);
        if (created && *created)
            sink(lineIndex, std::move(*created));
    });
}

bool RuleFactory::lookAhead(std::span<const std::string_view> lines, LineFilter wanted, SafariVersion version,
    const CancellationHandle* progress, const RuleSink& sink)
{
    return lookAheadOf(lines, wanted, version, progress, sink);
}

bool RuleFactory::lookAhead(text::LineViews lines, LineFilter wanted, SafariVersion version, const CancellationHandle* progress,
    const RuleSink& sink)
{
    return lookAheadOf(lines, wanted, version, progress, sink);
}

template <typename Lines>
std::optional<RuleFactory::BadfilterMap> RuleFactory::collectBadfilterRulesOf(const Lines& lines, SafariVersion version,
    const CancellationHandle* progress)
{
    // Only a line that names the option (or might, through escapes) can
    // hold one.
    auto mayHoldBadfilter = [](std::string_view line) {
        return line.find('$') != std::string_view::npos
            && (line.find("badfilter") != std::string_view::npos || line.find('\\') != std::string_view::npos);
    };
    BadfilterMap badfilterRules;
    const bool completed = lookAheadOf(lines, mayHoldBadfilter, version, progress, [&](std::size_t, RulePtr rule) {
        if (!rule->isNetworkRule())
            return;
        auto network = std::static_pointer_cast<NetworkRule>(std::move(rule));
        if (network->badfilter)
            badfilterRules[network->urlRuleText].push_back(std::move(network));
    });
    if (!completed)
        return std::nullopt;
    return badfilterRules;
}

std::optional<RuleFactory::BadfilterMap> RuleFactory::collectBadfilterRules(std::span<const std::string_view> lines, SafariVersion version,
    const CancellationHandle* progress)
{
    return collectBadfilterRulesOf(lines, version, progress);
}

std::optional<RuleFactory::BadfilterMap> RuleFactory::collectBadfilterRules(text::LineViews lines, SafariVersion version,
    const CancellationHandle* progress)
{
    return collectBadfilterRulesOf(lines, version, progress);
}

bool RuleFactory::forEachRule(std::span<const std::string_view> lines, std::size_t firstLineIndex, const BadfilterMap& badfilterRules,
    SafariVersion version, const CancellationHandle* progress, const RuleSink& sink) const
{
    return forEachRuleOf(lines, firstLineIndex, badfilterRules, version, progress, sink);
}

bool RuleFactory::forEachRule(text::LineViews lines, std::size_t firstLineIndex, const BadfilterMap& badfilterRules,
    SafariVersion version, const CancellationHandle* progress, const RuleSink& sink) const
{
    return forEachRuleOf(lines, firstLineIndex, badfilterRules, version, progress, sink);
}

template <typename Lines>
bool RuleFactory::forEachRuleOf(const Lines& lines, std::size_t firstLineIndex, const BadfilterMap& badfilterRules,
    SafariVersion version, const CancellationHandle* progress, const RuleSink& sink) const
{
    auto everyLine = [](std::string_view) { return true; };
    return forEachText(lines, firstLineIndex, progress, everyLine, [&](std::size_t lineIndex, std::string_view text) {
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
        if (const NetworkRule* network = rule->asNetworkRule()) {
            if (network->badfilter || isCancelledByBadfilter(*network, badfilterRules))
                return;
        }
        sink(lineIndex, std::move(rule));
    });
}

std::vector<std::shared_ptr<NetworkRule>> RuleFactory::applyBadfilterRules(std::vector<std::shared_ptr<NetworkRule>> rules, const BadfilterMap& badfilterRules)
{
    if (badfilterRules.empty())
        return rules;
    std::erase_if(rules, [&](const std::shared_ptr<NetworkRule>& rule) { return isCancelledByBadfilter(*rule, badfilterRules); });
    return rules;
}

} // namespace velmora
