#include "ContentBlockerConverter/Compilation/Compiler.h"

#include "ContentBlockerConverter/Compilation/ExceptionApplication.h"
#include "ContentBlockerConverter/Compilation/HidingCompaction.h"
#include "ContentBlockerConverter/Compilation/WorkingLists.h"
#include "ContentBlockerConverter/CosmeticRules/CosmeticRule.h"
#include "ContentBlockerConverter/Entries/SharedUrlFilters.h"
#include "ContentBlockerConverter/NetworkRules/NetworkRule.h"
#include "ContentBlockerConverter/NetworkRules/NetworkRuleParser.h"
#include "ContentBlockerConverter/Support/Logger.h"
#include "Text/Memory.h"

#include <cassert>
#include <string_view>
#include <utility>

namespace velmora {
namespace {

// The entry of one rule, or why there is none; nothing for a rule the
// compiler leaves out (a "$specifichide" exception for a whole site, whose
// domain is collected instead, and scripts without advanced blocking).
std::optional<EntryResult> convertRule(const BlockerEntryFactory& factory, Rule& rule, WorkingLists& lists)
{
    if (NetworkRule* network = rule.asNetworkRule()) {
        if (network->enabledOptions.contains(Option::specifichide)) {
            auto info = NetworkRuleParser::extractDomain(network->urlRuleText);
            if (!info.domain.empty() && !info.hasPathAfterHost) {
                lists.specifichideDomains.push_back(std::string("*").append(info.domain));
                return std::nullopt;
            }
        }
        return factory.convertExpiringNetworkRule(*network);
    }
    const CosmeticRule& cosmetic = *rule.asCosmeticRule();
    if (!factory.advancedBlockingEnabled()) {
        if (cosmetic.isScript || cosmetic.isScriptlet)
            return std::nullopt;
        return factory.convertCssRule(cosmetic);
    }
    if (cosmetic.isScriptlet)
        return factory.convertScriptletRule(cosmetic);
    if (cosmetic.isScript)
        return factory.convertScriptRule(cosmetic);
    return factory.convertCssRule(cosmetic);
}

std::string failureLogLine(const Rule& rule, const ConversionError& error)
{
    return "(BlockerEntryFactory) - Unexpected error: " + error.description() + " while converting " + rule.ruleText;
}

// The passes over the regular element-hiding entries: exceptions,
// compaction, specifichide. The wide entries stay entries (they are few);
// the domain-sensitive ones are written as they are made. False when
// cancelled.
bool finishHiding(StreamedCompilation& result, WorkingLists& lists, bool optimize, const CancellationHandle* progress)
{
    using enum EntryCategory;
    if (isCancelled(progress))
        return false;
    // The sessions' parts of the list, each worked on where it is.
    std::vector<std::vector<HidingEntry>> parts = lists.takeElementHidingParts();
    applyActionExceptions(std::span(parts), { &lists.selectorExceptions }, &BlockerEntry::Action::selector);
    CssSplit hiding = compactCssRules(std::span(parts), !optimize);
    if (!optimize)
        result.lists.entries[cssBlockingWide] = std::move(hiding.wide);
    compactDomainCssRules(std::span(&hiding.genericDomainSensitive, 1), DomainForm::unlessDomain,
        CategoryOutput(result.written[cssBlockingGenericDomainSensitive]));

    if (isCancelled(progress))
        return false;
    const DomainSet specifichideDomains(lists.specifichideDomains);
    compactDomainCssRules(std::span(parts), DomainForm::ifDomain,
        CategoryOutput(result.written[cssBlockingDomainSensitive], specifichideDomains.empty() ? nullptr : &specifichideDomains));
    return !isCancelled(progress);
}

// The same passes over the advanced lists: extended CSS, CSS injections,
// scripts and scriptlets. False when cancelled.
bool finishAdvanced(CompilationResult& result, WorkingLists& lists, bool optimize, const CancellationHandle* progress)
{
    const auto& cssField = &BlockerEntry::Action::css;
    using enum EntryCategory;
    std::vector<BlockerEntry> extended
        = applyActionExceptions(std::move(lists.extendedCss), { &lists.selectorExceptions, &lists.cssExceptions }, cssField);
    CssSplit split = compactCssRules(std::span(&extended, 1), !optimize);
    if (!optimize)
        result.entries[extendedCssBlockingWide] = std::move(split.wide);
    result.entries[extendedCssBlockingGenericDomainSensitive] = std::move(split.genericDomainSensitive);
    result.entries[extendedCssBlockingDomainSensitive] = std::move(extended);

    if (isCancelled(progress))
        return false;
    result.entries[extendedCssBlockingDomainSensitive] = applySpecifichide(std::move(result.entries[extendedCssBlockingDomainSensitive]), lists.specifichideDomains);

    if (isCancelled(progress))
        return false;
    result.entries[cssInjects] = applyActionExceptions(std::move(lists.cssInjects), { &lists.selectorExceptions, &lists.cssExceptions }, cssField);

    if (isCancelled(progress))
        return false;
    result.entries[cssInjects] = applySpecifichide(std::move(result.entries[cssInjects]), lists.specifichideDomains);

    if (isCancelled(progress))
        return false;
    result.entries[script] = applyActionExceptions(std::move(lists.scripts), { &lists.scriptExceptions }, &BlockerEntry::Action::script);
    result.entries[scriptlets] = applyScriptletExceptions(std::move(lists.scriptlets), lists.scriptletExceptions);
    return !isCancelled(progress);
}

} // namespace

class Compiler::ScriptletExceptions {
public:
    explicit ScriptletExceptions(std::vector<ExceptionEntry> exceptions)
        : exceptions_(std::move(exceptions))
        , index_(exceptions_)
    {
    }
    ScriptletExceptions(const ScriptletExceptions&) = delete;
    ScriptletExceptions& operator=(const ScriptletExceptions&) = delete;

    // What finishAdvanced() does to a scriptlet entry: false when it is
    // dropped. As there, an entry is only dropped for applying nowhere when
    // the list has scriptlet exceptions at all.
    bool finish(BlockerEntry& scriptlet) const
    {
        if (index_.empty())
            return true;
        index_.apply(scriptlet);
        return !appliesNowhere(scriptlet);
    }

private:
    std::vector<ExceptionEntry> exceptions_;
    ScriptletExceptionIndex index_; // views into exceptions_
};

struct Compiler::Session::State {
    State(const Compiler& compiler, FailureObserver observer)
        : compiler(compiler), observer(std::move(observer))
    {
    }

    struct Failure {
        std::size_t lineIndex;
        std::string text;
        std::string error;
        std::string logLine;
    };

    const Compiler& compiler;
    FailureObserver observer;
    int rulesCount = 0;
    WorkingLists lists;
    StreamedCompilation streamed;
    std::shared_ptr<const ScriptletExceptions> scriptletExceptions;
    std::size_t scriptletExceptionCount = 0;
    // Failures of non-network rules are reported first.
    std::vector<Failure> cosmeticFailures;
    std::vector<Failure> networkFailures;
    // The regular output's entries by url-filter: counted from above, or,
    // once limitSharedUrlFilters() was called, exactly, refusing those
    // past the limit.
    SharedUrlFilterTally urlFilterTally;
    std::unique_ptr<SharedUrlFilterQuota> urlFilterQuota;

    void fail(const Rule& rule, std::size_t lineIndex, const ConversionError& error)
    {
        compiler.factory_.errorsCounter().count += 1;
        const bool logging = Logger::isEnabled();
        if (observer || logging) {
            auto& failures = rule.isNetworkRule() ? networkFailures : cosmeticFailures;
            failures.push_back(Failure { lineIndex, rule.ruleText, error.description(), logging ? failureLogLine(rule, error) : std::string() });
        }
    }

    // Counts an entry of the regular output under its url-filter; false
    // when the browser can take no more of them. The browser gives the
    // entries without a condition one action while the action stays the
    // same from one entry to the next, whatever their other flags: blocking
    // entries and exceptions without a condition sit in runs of one action
    // (their categories) and do not count; those with a condition count,
    // and element hiding, whose selectors differ. An element-hiding entry
    // with one domain is merged with the others of that domain and
    // url-filter later on, one without any and with the filter ".*" with
    // every such entry.
    bool countUrlFilter(const BlockerEntry& entry, bool hiding)
    {
        const BlockerEntry::Trigger& trigger = entry.trigger;
        if (!hiding && !trigger.ifDomain && !trigger.unlessDomain)
            return true;
        std::optional<std::string_view> mergedDomain;
        if (hiding) {
            if (!trigger.ifDomain && !trigger.unlessDomain && trigger.urlFilter == ".*")
                return true;
            mergedDomain = mergedDomainOf(trigger);
        }
        const std::string_view urlFilter = trigger.urlFilter ? std::string_view(*trigger.urlFilter) : std::string_view();
        const std::uint64_t key = urlFilterKey(urlFilter);
        if (urlFilterQuota)
            return mergedDomain ? urlFilterQuota->takeMerged(key, urlFilter, *mergedDomain) : urlFilterQuota->take(key);
        if (mergedDomain)
            urlFilterTally.addMerged(key, urlFilter, *mergedDomain);
        else
            urlFilterTally.add(key);
        return true;
    }

    // Files an entry of a category final as filed: it is written as JSON
    // at once.
    void file(EntryCategory category, const Rule& rule, const BlockerEntry& entry)
    {
        assert(categoryInfo(category).filing == Filing::finalWhenFiled);
        const bool cosmeticOther = category == EntryCategory::other && !rule.isNetworkRule();
        (cosmeticOther ? streamed.cosmeticOther : streamed.written[category]).append(entry);
    }
};

Compiler::Session::Session(const Compiler& compiler, FailureObserver observer)
    : state_(std::make_unique<State>(compiler, std::move(observer)))
{
}

Compiler::Session::~Session() = default;

void Compiler::Session::reserve(std::size_t ruleCount)
{
    // Element hiding is the largest list kept as entries until finish().
    state_->lists.elementHiding.reserve(ruleCount);
}

void Compiler::Session::countAdvancedOnly()
{
    for (const EntryCategoryInfo& info : entryCategories)
        if (info.outputs == OutputSet::advancedOnly)
            state_->streamed.written[info.category].countOnly();
}

void Compiler::Session::spillTo(SpillFile& spill)
{
    StreamedCompilation& streamed = state_->streamed;
    for (const EntryCategoryInfo& info : entryCategories)
        streamed.written[info.category].spillTo(&spill);
    streamed.cosmeticOther.spillTo(&spill);
}

void Compiler::Session::limitSharedUrlFilters()
{
    state_->urlFilterQuota = std::make_unique<SharedUrlFilterQuota>();
}

bool Compiler::Session::mayShareUrlFiltersPastTheLimit() const
{
    return !state_->urlFilterQuota && state_->urlFilterTally.mayExceed(kMaximumEntriesPerUrlFilter);
}

void Compiler::Session::add(Rule& rule, std::size_t lineIndex)
{
    State& state = *state_;
    ++state.rulesCount;
    std::optional<EntryResult> entry = convertRule(state.compiler.factory_, rule, state.lists);
    if (!entry)
        return;
    if (!*entry) {
        state.fail(rule, lineIndex, entry->error());
        return;
    }
    static const ConversionError crowded(ConversionError::Kind::unsupportedRule,
        "Entry the browser would refuse: more than " + std::to_string(kMaximumEntriesPerUrlFilter) + " entries share its url-filter");
    if (isHidingEntry(**entry)) {
        if (!state.countUrlFilter(**entry, true)) {
            state.fail(rule, lineIndex, crowded);
            return;
        }
        std::vector<HidingEntry>& hiding = state.lists.elementHiding;
        // Its room is reserved generously: made present a step ahead of use.
        constexpr std::size_t kStep = kPresentStep<HidingEntry>;
        if (hiding.size() % kStep == 0 && hiding.capacity() - hiding.size() >= kStep)
            memory::prefault(hiding.data() + hiding.size(), kStep * sizeof(HidingEntry));
        hiding.push_back(toHidingEntry(std::move(**entry)));
        return;
    }
    Destination target = destination(rule, **entry, state.lists);
    if (target.category && goesTo(*target.category, Output::regular) && !state.countUrlFilter(**entry, false)) {
        state.fail(rule, lineIndex, crowded);
        return;
    }
    if (target.exceptionList) {
        // Exceptions are read domain by domain, from any thread: their
        // domains are made whole now.
        if (target.exceptionList == &state.lists.scriptletExceptions)
            ++state.scriptletExceptionCount;
        pushPresent(*target.exceptionList, toExceptionEntry(std::move(**entry)));
        return;
    }
    if (target.workingList == &state.lists.scriptlets && state.scriptletExceptions) {
        if (state.scriptletExceptions->finish(**entry))
            state.streamed.written[EntryCategory::scriptlets].append(**entry);
        return;
    }
    if (target.workingList)
        pushPresent(*target.workingList, std::move(**entry));
    else if (target.category)
        state.file(*target.category, rule, **entry);
}

namespace {

void appendAll(CompilationResult& lists, CompilationResult&& later)
{
    for (const EntryCategoryInfo& info : entryCategories)
        appendAll(lists.entries[info.category], std::move(later.entries[info.category]));
}

void appendAll(StreamedCompilation& streamed, StreamedCompilation&& later)
{
    appendAll(streamed.lists, std::move(later.lists));
    for (const EntryCategoryInfo& info : entryCategories)
        streamed.written[info.category].append(std::move(later.written[info.category]));
    streamed.cosmeticOther.append(std::move(later.cosmeticOther));
}

} // namespace

void Compiler::Session::append(std::span<Session* const> later)
{
    State& state = *state_;
    std::vector<WorkingLists*> laterLists;
    for (Session* session : later)
        laterLists.push_back(&session->state_->lists);
    state.lists.append(laterLists);
    for (Session* session : later) {
        State& other = *session->state_;
        state.rulesCount += std::exchange(other.rulesCount, 0);
        state.scriptletExceptionCount += std::exchange(other.scriptletExceptionCount, 0);
        appendAll(state.streamed, std::move(other.streamed));
        appendAll(state.cosmeticFailures, std::move(other.cosmeticFailures));
        appendAll(state.networkFailures, std::move(other.networkFailures));
        state.urlFilterTally.join(std::move(other.urlFilterTally));
    }
}

std::size_t Compiler::Session::scriptletExceptionCount() const
{
    return state_->scriptletExceptionCount;
}

std::shared_ptr<const Compiler::ScriptletExceptions> Compiler::Session::takeScriptletExceptions()
{
    return std::make_shared<const ScriptletExceptions>(std::exchange(state_->lists.scriptletExceptions, {}));
}

void Compiler::Session::finishScriptletsWith(std::shared_ptr<const ScriptletExceptions> exceptions)
{
    state_->scriptletExceptions = std::move(exceptions);
}

bool Compiler::Session::finishRegular(const CancellationHandle* progress)
{
    State& state = *state_;
    for (const auto* failures : { &state.cosmeticFailures, &state.networkFailures }) {
        for (const State::Failure& failure : *failures) {
            if (state.observer)
                state.observer(failure.lineIndex, failure.text, failure.error);
            if (!failure.logLine.empty())
                Logger::log(failure.logLine);
        }
    }
    StreamedCompilation& streamed = state.streamed;
    streamed.lists.rulesCount = state.rulesCount;
    return finishHiding(streamed, state.lists, state.compiler.optimize_, progress);
}

bool Compiler::Session::finishAdvanced(const CancellationHandle* progress)
{
    State& state = *state_;
    WorkingLists& lists = state.lists;
    lists.joinAdvancedParts();
    if (!state.compiler.advancedBlockedEnabled_)
        return !isCancelled(progress);
    return velmora::finishAdvanced(state.streamed.lists, lists, state.compiler.optimize_, progress);
}

StreamedCompilation& Compiler::Session::compilation()
{
    return state_->streamed;
}

} // namespace velmora

