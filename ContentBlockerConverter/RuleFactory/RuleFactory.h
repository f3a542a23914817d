#pragma once

#include "ContentBlockerConverter/Rules/Rule.h"
#include "ContentBlockerConverter/Support/Cancellation.h"
#include "ContentBlockerConverter/Support/ErrorsCounter.h"
#include "ContentBlockerConverter/Support/SafariVersion.h"
#include "Text/Text.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

class NetworkRule;

// Turns the lines of one filter list into rule objects:
//
//   ErrorsCounter errors;
//   RuleFactory factory(errors);
//   auto rules = factory.createRules(lines, SafariVersion::safari16_4(), nullptr);
//
// Each line is trimmed; blanks and comments are skipped; foreign syntax is
// rewritten (RuleConverter); each resulting text becomes a CosmeticRule or a
// NetworkRule. A text that fails adds 1 to the counter and is skipped.
// Finally network rules cancelled by "$badfilter" rules are removed.
// The result holds all non-network rules in input order, then the surviving
// network rules in input order.
class RuleFactory {
public:
    // Told about every text that failed: the 0-based index of its input line,
    // the text and the error's text form. Optional; for list authors' tools.
    using FailureObserver = std::function<void(std::size_t lineIndex, std::string_view text, std::string_view error)>;

    explicit RuleFactory(ErrorsCounter& errorsCounter) : errorsCounter_(errorsCounter) {}

    void setFailureObserver(FailureObserver observer) { failureObserver_ = std::move(observer); }

    // Never fails; a cancelled run returns an empty list.
    std::vector<RulePtr> createRules(std::span<const std::string> lines, SafariVersion version, const CancellationHandle* progress) const;
    std::vector<RulePtr> createRules(std::span<const std::string_view> lines, SafariVersion version, const CancellationHandle* progress) const;

    // The streaming form of createRules, for the conversion entry: hands
    // each rule createRules would return to `sink` as soon as it is made,
    // with the index of its line, in line order (non-network rules are not
    // moved to the front), so that the caller can let it go after use. The
    // badfilter rules of the whole list are found by a look-ahead pass first.
    // The failure observer is told exactly what createRules tells it. False
    // when cancelled.
    using RuleSink = std::function<void(std::size_t lineIndex, RulePtr rule)>;
    bool forEachRule(std::span<const std::string> lines, SafariVersion version, const CancellationHandle* progress, const RuleSink& sink) const;
    bool forEachRule(std::span<const std::string_view> lines, SafariVersion version, const CancellationHandle* progress, const RuleSink& sink) const;

    // forEachRule in two steps, so that parts of one list can be made on
    // several threads, each with its own factory: first the badfilter rules
    // of the whole list (nothing when cancelled; failures are neither counted
    // nor reported), then the rules of a run of its lines, whose first line
    // has the index `firstLineIndex` in the list.
    using BadfilterMap = std::unordered_map<std::string, std::vector<std::shared_ptr<NetworkRule>>>;
    static std::optional<BadfilterMap> collectBadfilterRules(std::span<const std::string_view> lines, SafariVersion version,
        const CancellationHandle* progress);
    bool forEachRule(std::span<const std::string_view> lines, std::size_t firstLineIndex, const BadfilterMap& badfilterRules,
        SafariVersion version, const CancellationHandle* progress, const RuleSink& sink) const;
    // The same over the lines of a text, which are never all held at once.
    static std::optional<BadfilterMap> collectBadfilterRules(text::LineViews lines, SafariVersion version, const CancellationHandle* progress);
    bool forEachRule(text::LineViews lines, std::size_t firstLineIndex, const BadfilterMap& badfilterRules, SafariVersion version,
        const CancellationHandle* progress, const RuleSink& sink) const;

    // A look-ahead over a whole list before its runs: the rules of the
    // lines that hold one of `markers` and that `wanted` (if given) takes, in
    // line order. Together they must take every line that can hold the
    // rules looked for. In a text, the lines are found by searching the
    // whole text for the markers, which is many times faster than looking
    // at every line. Failures are neither counted nor reported, and
    // badfilter rules are not applied. False when cancelled.
    using LineFilter = bool (*)(std::string_view line);
    static bool lookAhead(std::span<const std::string_view> lines, std::span<const std::string_view> markers, LineFilter wanted,
        SafariVersion version, const CancellationHandle* progress, const RuleSink& sink);
    static bool lookAhead(text::LineViews lines, std::span<const std::string_view> markers, LineFilter wanted, SafariVersion version,
        const CancellationHandle* progress, const RuleSink& sink);

    // One rule from one text (not trimmed here). Nothing for the empty text
    // and comments.
    static ParseResult<RulePtr> createRule(std::string_view ruleText, SafariVersion version);

    // "!..." and "#" / "# ..." are comments; "##" and "#@#" are not.
    static bool isComment(std::string_view text);

    static std::vector<std::shared_ptr<NetworkRule>> applyBadfilterRules(std::vector<std::shared_ptr<NetworkRule>> rules, const BadfilterMap& badfilterRules);

private:
    template <typename Lines>
    static std::optional<BadfilterMap> collectBadfilterRulesOf(const Lines& lines, SafariVersion version, const CancellationHandle* progress);
    template <typename Lines>
    bool forEachRuleOf(const Lines& lines, std::size_t firstLineIndex, const BadfilterMap& badfilterRules, SafariVersion version,
        const CancellationHandle* progress, const RuleSink& sink) const;

    ErrorsCounter& errorsCounter_;
    FailureObserver failureObserver_;
};

} // namespace velmora
