/*
 * Makes rules from filter lines in two passes over the same input. The first,
 * collectBadfilterRules, uses lookAhead to parse just the lines that may hold a badfilter rule and
 * groups what it finds by urlRuleText; the second, forEachRule, parses every line and drops the
 * network rules that this map cancels. Both reach the lines through visitTexts, which trims, skips
 * comments and rewrites foreign syntax, and both parse with createRule. The map has to be complete
 * before the second pass starts, since a badfilter rule may stand below the rule it cancels.
 * Cancellation travels up as false or nullopt.
 */
#include "ContentBlockerConverter/RuleFactory/RuleFactory.h"

#include "ContentBlockerConverter/CosmeticRules/CosmeticRule.h"
#include "ContentBlockerConverter/ForeignSyntax/RuleConverter.h"
#include "ContentBlockerConverter/NetworkRules/NetworkRule.h"
#include "ContentBlockerConverter/Support/Logger.h"
#include "Text/Text.h"

namespace velmora {
namespace {

std::string diagnosticLine(const SyntaxError& error, std::string_view text)
{
    std::string line = "(RuleFactory) - Unexpected error: ";
    line.append(error.description()).append(" while creating rule from: ").append(text);
    return line;
}

// The lookup by urlRuleText narrows the candidates to badfilter rules with the very same text;
// negatesBadfilter then compares the rest, and one match is enough.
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
    // The size test comes first so that text[1] is not read on a lone "#". In "##.ad" the second
    // character is '#', not a space, so the line goes on to be parsed.
    return text[0] == '#' && (text.size() == 1 || text[1] == ' ');
}

// Has three outcomes: an error, a rule, or a success holding a null pointer for empty text and
// comments. Callers must test the result and then the pointer.
ParseResult<RulePtr> RuleFactory::createRule(std::string_view ruleText, SafariVersion version)
{
    if (ruleText.empty() || isComment(ruleText))
        return RulePtr();
    // Rule texts end up in the JSON, which must be UTF-8: ill-formed
    // sequences become U+FFFD before parsing.
    std::string sanitized;
    if (!text::isValidUtf8(ruleText)) {
        sanitized = text::sanitizeUtf8(ruleText);
        // From here ruleText views `sanitized`, which is declared outside this block because
        // parsing and the log line below still read it.
        ruleText = sanitized;
    }

    ParseResult<RulePtr> result = [&]() -> ParseResult<RulePtr> {
        // Counts bytes after the UTF-8 repair: "ab" is too short, while a single ill-formed byte
        // has become the three bytes of U+FFFD and passes.
        if (ruleText.size() < 3)
            return syntaxError(SyntaxErrorCode::ruleTooShort);
        // The cosmetic marker decides alone, so a text that holds one is never tried as a network
        // rule, even when cosmetic parsing fails.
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

// Calls `visit` with `lineIndex` and every native text of the line `whole`;
// false when cancelled.
template <typename Visit>
bool visitTexts(std::string_view whole, std::size_t lineIndex, const CancellationHandle* progress, Visit& visit)
{
    std::string_view line = text::trimWhitespace(whole);
    if (line.empty() || RuleFactory::isComment(line))
        return true;
    // No value means the line is already native and is visited as it stands. A value replaces the
    // line altogether, so if none of its elements is set the line yields nothing.
    auto rewritten = RuleConverter::shared().rewrite(line);
    if (!rewritten) {
        if (isCancelled(progress))
            return false;
        visit(lineIndex, line);
        return true;
    }
    // All texts made from one line share its index, so a failure in any of them points back to the
    // line the user wrote.
    for (const auto& text : *rewritten) {
        if (isCancelled(progress))
            return false;
        if (text)
            visit(lineIndex, *text);
    }
    return true;
}

// Calls `visit` with the index and every native text of each line that
// `wanted` takes; false when cancelled.
template <typename Lines, typename Wanted, typename Visit>
bool forEachText(const Lines& lines, std::size_t firstLineIndex, const CancellationHandle* progress, Wanted&& wanted, Visit&& visit)
{
    std::size_t index = 0;
    for (auto next = lines.begin(); next != lines.end(); ++next, ++index) {
        if (isCancelled(progress))
            return false;
        const std::string_view whole = *next;
        // `wanted` gets the line before trimming. The index also advances over lines it refuses,
        // so it stays the position in the list.
        if (wanted(whole) && !visitTexts(whole, firstLineIndex + index, progress, visit))
            return false;
    }
    // Asked once more because a cancel during the last line would otherwise pass for a completed
    // run.
    return !isCancelled(progress);
}

bool holdsAny(std::string_view line, std::span<const std::string_view> markers)
{
    return std::any_of(markers.begin(), markers.end(), [&](std::string_view marker) { return line.find(marker) != std::string_view::npos; });
}

// forEachText over the lines of `text` that hold one of `markers`: each
// marker is searched for through the whole text, and each line is visited
// once however many markers it holds.
template <typename Wanted, typename Visit>
bool forEachMarkedText(std::string_view text, std::span<const std::string_view> markers, const CancellationHandle* progress, Wanted&& wanted,
    Visit&& visit)
{
    // For each marker, its next occurrence not yet dealt with, or npos once it has no more.
    std::vector<std::size_t> next(markers.size());
    for (std::size_t i = 0; i < markers.size(); ++i)
        next[i] = text::findRare(text, markers[i]);
    std::size_t lineIndex = 0;
    std::size_t counted = 0; // line breaks before here are in lineIndex
    for (;;) {
        // npos is the largest size_t, so the minimum is npos only when every marker has run out.
        const std::size_t at = *std::min_element(next.begin(), next.end());
        if (at == std::string_view::npos)
            break;
        if (isCancelled(progress))
            return false;
        // The search for the preceding break starts at at - 1; for a match at position 0 that
        // would wrap round to npos and search the whole text.
        const std::size_t lineStart = at == 0 ? 0 : text.rfind('\n', at - 1) + 1; // npos + 1 is 0
        std::size_t lineEnd = text.find('\n', at);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        // Counts just the stretch since the last visited line, so no part of the text is counted
        // twice. In "a\nb\nc$badfilter" the marker is at 6 and lineStart is 4; the two breaks
        // before it give index 2.
        lineIndex += text::countLineBreaks(text.substr(counted, lineStart - counted));
        counted = lineStart;
        const std::string_view whole = text.substr(lineStart, lineEnd - lineStart);
        if (wanted(whole) && !visitTexts(whole, lineIndex, progress, visit))
            return false;
        // Moves on each marker that matched inside this line, past repeats as well. A line with
        // both "badfilter" and a backslash thus advances both and is not visited again; markers
        // further down keep their position.
        for (std::size_t i = 0; i < markers.size(); ++i)
            if (next[i] != std::string_view::npos && next[i] < lineEnd)
                next[i] = text::findRare(text, markers[i], lineEnd);
    }
    return !isCancelled(progress);
}

} // namespace

std::vector<RulePtr> RuleFactory::createRules(std::span<const std::string> lines, SafariVersion version, const CancellationHandle* progress) const
{
    // The temporary vector of views lives until the call returns, so the span made from it stays
    // valid throughout.
    return createRules(viewsOf(lines), version, progress);
}

std::vector<RulePtr> RuleFactory::createRules(std::span<const std::string_view> lines, SafariVersion version, const CancellationHandle* progress) const
{
    std::vector<RulePtr> result;
    std::vector<RulePtr> networkRules;
    // A starting size rather than a limit, as one line can be rewritten into several rules.
    networkRules.reserve(lines.size());
    const bool completed = forEachRule(lines, version, progress, [&](std::size_t, RulePtr rule) {
        (rule->isNetworkRule() ? networkRules : result).push_back(std::move(rule));
    });
    // Rules gathered before the cancel are dropped, so a caller never gets part of a list.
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
    // When the look-ahead was cancelled there is no map, and false is returned before any rule
    // reaches the sink.
    return badfilterRules && forEachRule(lines, 0, *badfilterRules, version, progress, sink);
}

namespace {

// The rules of the texts `forEach` visits, without counting or reporting
// failures.
template <typename ForEach>
bool makeRules(SafariVersion version, const RuleFactory::RuleSink& sink, ForEach&& forEach)
{
    // The main pass counts and logs the failures.
    Logger::Mute mute;
    return forEach([&](std::size_t lineIndex, std::string_view text) {
        // visitTexts tested the line itself, but a text that came out of rewriting can still be
        // empty or a comment.
        if (text.empty() || RuleFactory::isComment(text))
            return;
        auto created = RuleFactory::createRule(text, version);
        // The first test drops parse failures, the second the null rule of a text that holds none.
        if (created && *created)
            sink(lineIndex, std::move(*created));
    });
}

} // namespace

bool RuleFactory::lookAhead(std::span<const std::string_view> lines, std::span<const std::string_view> markers, LineFilter wanted,
    SafariVersion version, const CancellationHandle* progress, const RuleSink& sink)
{
    // The cheap marker search runs first, so `wanted` is called just for lines that hold a marker.
    auto taken = [&](std::string_view line) { return holdsAny(line, markers) && (!wanted || wanted(line)); };
    return makeRules(version, sink, [&](auto&& visit) { return forEachText(lines, 0, progress, taken, visit); });
}

bool RuleFactory::lookAhead(text::LineViews lines, std::span<const std::string_view> markers, LineFilter wanted, SafariVersion version,
    const CancellationHandle* progress, const RuleSink& sink)
{
    // forEachMarkedText offers only lines that hold a marker, so that test is not repeated here.
    auto taken = [&](std::string_view line) { return !wanted || wanted(line); };
    return makeRules(version, sink, [&](auto&& visit) { return forEachMarkedText(lines.text(), markers, progress, taken, visit); });
}

template <typename Lines>
std::optional<RuleFactory::BadfilterMap> RuleFactory::collectBadfilterRulesOf(const Lines& lines, SafariVersion version,
    const CancellationHandle* progress)
{
    // Only a network rule that names the option (or might, through escapes)
    // in its options can hold one; a line with a cosmetic marker makes only
    // cosmetic rules, however it is rewritten.
    static constexpr std::string_view markers[] = { "badfilter", "\\" };
    // Must stay without captures, because it is passed as a LineFilter, a plain function pointer.
    // A line such as "/badfilter/ad.js" holds a marker but no "$", and is refused.
    auto hasOptions = [](std::string_view line) {
        return line.find('$') != std::string_view::npos && !findCosmeticRuleMarker(text::trimWhitespace(line));
    };
    BadfilterMap badfilterRules;
    const bool completed = lookAhead(lines, markers, hasOptions, version, progress, [&](std::size_t, RulePtr rule) {
        if (!rule->isNetworkRule())
            return;
        auto network = std::static_pointer_cast<NetworkRule>(std::move(rule));
        // The backslash marker also lets in ordinary rules that merely contain an escape, so the
        // parsed flag decides.
        if (network->badfilter)
            badfilterRules[network->urlRuleText].push_back(std::move(network));
    });
    // A partial map would let through rules that an unread badfilter line cancels, so none is
    // returned.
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
        // A failed text is counted and reported, then the run goes on with the next one; only
        // cancellation ends it early.
        if (!created) {
            errorsCounter_.count += 1;
            if (failureObserver_)
                failureObserver_(lineIndex, text, created.error().description());
            return;
        }
        RulePtr& rule = *created;
        if (!rule)
            return;
        if (const NetworkRule* network = rule->asNetworkRule()) {
            // A badfilter rule has done its work in the map and is not itself handed on.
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
    // Keeps the order of the survivors. Unlike forEachRuleOf, this does not drop a rule for being
    // a badfilter rule itself.
    std::erase_if(rules, [&](const std::shared_ptr<NetworkRule>& rule) { return isCancelledByBadfilter(*rule, badfilterRules); });
    return rules;
}

} // namespace velmora
