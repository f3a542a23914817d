#include "ContentBlockerConverter/Pipeline/ListLookAhead.h"

#include "ContentBlockerConverter/Compilation/BlockerEntryFactory.h"

#include <tuple>
#include <utility>

namespace velmora {
namespace {

// A scriptlet exception is written "#@%#//scriptlet(...)", or in a syntax
// rewritten to that: uBlock Origin's "#@#+js(...)" and Adblock Plus's
// snippets, "#@$#" (ForeignSyntax/RuleConverter.h). No other line can make
// one: a rewrite puts the exception's marker where the line's first
// cosmetic marker was, and only those two markers are rewritten to it. The
// text is searched once, for what the three have in common.
constexpr std::string_view kScriptletExceptionMarkers[] = { "#@" };

bool isScriptletExceptionLine(std::string_view line)
{
    for (std::string_view marker : { "#@%#", "#@#+js", "#@$#" })
        if (line.find(marker) != std::string_view::npos)
            return true;
    return false;
}

// Every scriptlet exception of the list, in line order, and how many;
// nothing when cancelled.
std::optional<std::pair<std::shared_ptr<const Compiler::ScriptletExceptions>, std::size_t>> gatherScriptletExceptions(const ListInput& list,
    const ConversionSettings& settings)
{
    const ConversionOptions& options = settings.options;
    ErrorsCounter errors; // failures are counted by the runs
    BlockerEntryFactory entries(settings.advancedJson, errors, options.safariVersion);
    Compiler compiler(options.optimize, settings.advancedJson, entries);
    Compiler::Session session(compiler, nullptr);
    const bool completed = std::visit(
        [&](const auto& lines) {
            return RuleFactory::lookAhead(lines, kScriptletExceptionMarkers, isScriptletExceptionLine, options.safariVersion, options.progress,
                [&](std::size_t lineIndex, RulePtr rule) {
                    if (rule->isScriptlet && rule->isWhiteList)
                        session.add(*rule, lineIndex);
                });
        },
        list.lines());
    if (!completed)
        return std::nullopt;
    const std::size_t count = session.scriptletExceptionCount();
    return std::pair(session.takeScriptletExceptions(), count);
}

} // namespace

std::optional<ListLookAhead> ListLookAhead::read(const ListInput& list, const ConversionSettings& settings)
{
    const ConversionOptions& options = settings.options;
    ListLookAhead ahead;
    std::optional<RuleFactory::BadfilterMap> badfilterRules = std::visit(
        [&](const auto& lines) { return RuleFactory::collectBadfilterRules(lines, options.safariVersion, options.progress); }, list.lines());
    if (!badfilterRules)
        return std::nullopt;
    ahead.badfilterRules_ = std::move(*badfilterRules);
    if (settings.advancedJson && !settings.observesFailures && !settings.logs) {
        auto scriptletExceptions = gatherScriptletExceptions(list, settings);
        if (!scriptletExceptions)
            return std::nullopt;
        std::tie(ahead.scriptletExceptions_, ahead.scriptletExceptionCount_) = std::move(*scriptletExceptions);
    }
    return ahead;
}

} // namespace velmora
