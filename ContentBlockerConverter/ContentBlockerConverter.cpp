#include "ContentBlockerConverter/ContentBlockerConverter.h"

#include "ContentBlockerConverter/Compilation/BlockerEntryFactory.h"
#include "ContentBlockerConverter/Compilation/Compiler.h"
#include "ContentBlockerConverter/Compilation/Distributor.h"
#include "ContentBlockerConverter/CosmeticRules/CosmeticRule.h"
#include "ContentBlockerConverter/CosmeticRules/ScriptTrust.h"
#include "ContentBlockerConverter/NetworkRules/NetworkRule.h"
#include "ContentBlockerConverter/RuleFactory/RuleFactory.h"
#include "ContentBlockerConverter/Support/Logger.h"
#include "ContentBlockerConverter/Support/Processors.h"
#include "ContentBlockerConverter/Support/SpillFile.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <thread>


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

// The text output lists non-network rules first, then network rules, each
// part one rule a line.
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
    void append(TextPart&& later)
    {
        if (!later.empty)
            add(later.text);
    }
};

// A run of a list's lines, made into rules and filed on one thread with its
// own factories and compiler session. Runs are joined in line order.
template <typename Lines>
struct Run {
    Run(Lines lines, std::size_t firstLineIndex, const ContentBlockerConverter::Options& options,
        bool advancedJson, const Compiler::Session::FailureObserver& observer)
        : lines(lines)
        , firstLineIndex(firstLineIndex)
        , ruleFactory(errors)
        , entryFactory(advancedJson, errors, options.safariVersion)
        , compiler(options.optimize, advancedJson, entryFactory)
        , session(compiler, observer)
    {
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    bool file(const RuleFactory::BadfilterMap& badfilterRules, const ContentBlockerConverter::Options& options, bool advancedText)
    {
        return ruleFactory.forEachRule(lines, firstLineIndex, badfilterRules, options.safariVersion, options.progress,
            [&](std::size_t lineIndex, RulePtr rule) {
                if (rule->isScript && !options.trustedLines.contains(lineIndex)) {
                    if (std::optional<SyntaxError> refusal = trustRequirement(*rule)) {
                        errors.count += 1;
                        if (options.diagnostics && options.diagnostics->onRuleFailure)
                            options.diagnostics->onRuleFailure(lineIndex, rule->ruleText, refusal->description());
                        return;
                    }
                }
                if (advancedText) {
                    TextRoute route = routeForTextOutput(*rule);
                    if (route != TextRoute::compileOnly)
                        (rule->isNetworkRule() ? networkText : cosmeticText).add(rule->ruleText);
                    if (route == TextRoute::advancedOnly)
                        return;
                }
                session.add(*rule, lineIndex);
            });
    }

    Lines lines;
    std::size_t firstLineIndex;
    ErrorsCounter errors;
    RuleFactory ruleFactory;
    BlockerEntryFactory entryFactory;
    Compiler compiler;
    Compiler::Session session;
    TextPart cosmeticText;
    TextPart networkText;
};

// Rules are independent until badfilter rules, exceptions and compaction
// meet, which happens in the look-ahead and in finish(): in between, a long
// list is filed in runs on several threads. Observers and the log see
// failures as they happen, in line order, so they keep one run and thread.
struct RunPlan {
    std::size_t runs = 1;
    std::size_t threads = 1;
};

RunPlan runPlanFor(std::size_t lineCount, bool observed, unsigned maximumThreads)
{
    constexpr std::size_t kMinimumRunLines = 2048;
    // Parts of a list differ in cost (element hiding costs more than
    // blocking): a few runs a thread, taken in turn, keep the threads busy.
    constexpr std::size_t kRunsPerThread = 3;
    constexpr std::size_t kMaximumThreads = 8;
    if (observed || Logger::isEnabled())
        return {};
    const std::size_t cores = maximumThreads > 0 ? maximumThreads : usableProcessors();
    const std::size_t threads = std::min(cores, kMaximumThreads);
    const std::size_t runs = std::clamp<std::size_t>(lineCount / kMinimumRunLines, 1, threads * kRunsPerThread);
    return { runs, std::min(threads, runs) };
}

} // namespace

ConversionResult ContentBlockerConverter::convertArray(std::span<const std::string> rules, const Options& options) const
{
    const std::vector<std::string_view> lines(rules.begin(), rules.end());
    return convertArray(std::span<const std::string_view>(lines), options);
}

ConversionResult ContentBlockerConverter::convertArray(std::span<const std::string> rules, SafariVersion safariVersion,
    bool optimize, bool advancedBlocking, AdvancedBlockingFormat advancedBlockingFormat,
    std::optional<std::int64_t> maxJsonSizeBytes, const CancellationHandle* progress, const Diagnostics* diagnostics) const
{
    return convertArray(rules,
        Options { .safariVersion = safariVersion,
            .optimize = optimize,
            .advancedBlocking = advancedBlocking,
            .advancedBlockingFormat = advancedBlockingFormat,
            .maxJsonSizeBytes = maxJsonSizeBytes,
            .progress = progress,
            .diagnostics = diagnostics });
}

namespace {

// A run's lines and the index of its first line in the list.
template <typename Lines>
struct Slice {
    Lines lines;
    std::size_t firstLineIndex;
};

// A list given as lines: runs of about as many lines each.
std::vector<Slice<std::span<const std::string_view>>> slicesOf(std::span<const std::string_view> lines, std::size_t runCount)
{
    std::vector<Slice<std::span<const std::string_view>>> slices;
    for (std::size_t i = 0; i < runCount; ++i) {
        const std::size_t begin = lines.size() * i / runCount;
        const std::size_t end = lines.size() * (i + 1) / runCount;
        slices.push_back({ lines.subspan(begin, end - begin), begin });
    }
    return slices;
}

// A list given as text: runs of about as many bytes each, cut after a line
// break, each knowing its first line's index from the breaks before it.
std::vector<Slice<text::LineViews>> slicesOf(std::string_view text, std::size_t runCount)
{
    std::vector<Slice<text::LineViews>> slices;
    std::size_t begin = 0;
    std::size_t firstLineIndex = 0;
    for (std::size_t i = 1; i < runCount; ++i) {
        const std::size_t newline = text.find('\n', std::max(begin, text.size() * i / runCount));
        if (newline == std::string_view::npos)
            break;
        slices.push_back({ text::LineViews(text.substr(begin, newline - begin)), firstLineIndex });
        firstLineIndex += text::countLineBreaks(text.substr(begin, newline - begin)) + 1;
        begin = newline + 1;
    }
    slices.push_back({ text::LineViews(text.substr(begin)), firstLineIndex });
    return slices;
}

std::size_t lineCountOf(std::span<const std::string_view> lines, std::span<const Slice<std::span<const std::string_view>>>)
{
    return lines.size();
}

// Counting the lines of a text is a pass over it: the last slice's are
// counted here, the others' already were.
std::size_t lineCountOf(std::string_view, std::span<const Slice<text::LineViews>> slices)
{
    return slices.back().firstLineIndex + text::countLineBreaks(slices.back().lines.text()) + 1;
}

// The lines to plan runs for: a text's are guessed from its size (list
// lines run to a few dozen bytes), which spares a pass over it.
std::size_t plannedLineCount(std::span<const std::string_view> lines)
{
    return lines.size();
}

std::size_t plannedLineCount(std::string_view text)
{
    constexpr std::size_t kBytesPerLine = 32;
    return text.size() / kBytesPerLine + 1;
}

// Every scriptlet exception of the list, in line order: its few rules are
// made and filed ahead of the runs. Nothing when cancelled.
template <typename Lines>
std::optional<std::shared_ptr<const Compiler::ScriptletExceptions>> collectScriptletExceptions(Lines lines,
    const ContentBlockerConverter::Options& options, Compiler::Session& lookAhead)
{
    // A scriptlet exception is written "#@%#//scriptlet(...)", or in a
    // syntax rewritten to that: uBlock Origin's "#@#+js(...)" and Adblock
    // Plus's snippets, "#@$#". The text is searched once, for what the
    // three have in common.
    static constexpr std::string_view markers[] = { "#@" };
    auto isScriptletException = [](std::string_view line) {
        for (std::string_view marker : { "#@%#", "#@#+js", "#@$#" })
            if (line.find(marker) != std::string_view::npos)
                return true;
        return false;
    };
    const bool completed = RuleFactory::lookAhead(lines, markers, isScriptletException, options.safariVersion, options.progress,
        [&](std::size_t lineIndex, RulePtr rule) {
            if (rule->isScriptlet && rule->isWhiteList)
                lookAhead.add(*rule, lineIndex);
        });
    if (!completed)
        return std::nullopt;
    return lookAhead.takeScriptletExceptions();
}

// A list given as lines or as text (`Source`) converted in runs. With
// `scriptletsAhead`, the advanced output's scriptlets are finished as they
// are filed, their exceptions gathered by a look-ahead pass.
// How a list is converted again once the first pass found a url-filter
// that may be shared past the browser's limit: in one run that counts them
// exactly, without reporting the parse failures the first pass reported.
struct Again {
    bool limitSharedUrlFilters = false;
    bool parseFailuresReported = false;
};

template <typename Source>
ConversionResult convertLines(Source rules, const ContentBlockerConverter::Options& options, bool scriptletsAhead = true, Again again = {})
{
    const int limit = options.safariVersion.rulesLimit();
    if (isCancelled(options.progress))
        return ConversionResult::empty();

    const ContentBlockerConverter::Diagnostics* diagnostics = options.diagnostics;
    const bool reportFailures = diagnostics && diagnostics->onRuleFailure;
    const bool advancedJson = options.advancedBlocking && options.advancedBlockingFormat == AdvancedBlockingFormat::json;
    const bool advancedText = options.advancedBlocking && options.advancedBlockingFormat == AdvancedBlockingFormat::txt;
    // Advanced entries wanted only for their counts are not written at all,
    // unless a byte limit makes the counts depend on their text: then it is
    // written to nowhere.
    const bool countAdvancedOnly = advancedJson && options.countAdvancedBlockingOnly && !options.maxJsonSizeBytes;
    const Compiler::Session::FailureObserver observer = reportFailures ? diagnostics->onRuleFailure : nullptr;

    const RunPlan plan = runPlanFor(plannedLineCount(rules), reportFailures || again.limitSharedUrlFilters, options.maximumThreads);
    const auto slices = slicesOf(rules, plan.runs);
    const std::size_t lineCount = lineCountOf(rules, slices);
    using Lines = decltype(slices.front().lines);
    std::optional<RuleFactory::BadfilterMap> badfilterRules = RuleFactory::collectBadfilterRules(Lines(rules), options.safariVersion, options.progress);
    if (!badfilterRules)
        return ConversionResult::empty();

    // Scriptlets carry the largest domain lists: finished as they are
    // filed, each is written at once and its memory used again. Not while
    // failures are reported as they happen: should the list be converted
    // again (below), they would be reported twice.
    ErrorsCounter lookAheadErrors;
    BlockerEntryFactory lookAheadEntries(advancedJson, lookAheadErrors, options.safariVersion);
    Compiler lookAheadCompiler(options.optimize, advancedJson, lookAheadEntries);
    Compiler::Session lookAhead(lookAheadCompiler, nullptr);
    std::shared_ptr<const Compiler::ScriptletExceptions> scriptletExceptions;
    if (advancedJson && scriptletsAhead && !reportFailures && !Logger::isEnabled()) {
        auto collected = collectScriptletExceptions(Lines(rules), options, lookAhead);
        if (!collected)
            return ConversionResult::empty();
        scriptletExceptions = std::move(*collected);
    }

    // Each rule is filed as soon as it is made and let go right after, so
    // the rules of a list are never all held at once.
    SpillFile* const spill = options.spill;
    const std::size_t runCount = slices.size();
    // Text may give fewer runs than planned (a last line longer than a run).
    const std::size_t threadCount = std::min(plan.threads, runCount);
    std::vector<std::unique_ptr<Run<Lines>>> runs;
    for (std::size_t i = 0; i < runCount; ++i) {
        const Slice<Lines>& slice = slices[i];
        runs.push_back(std::make_unique<Run<Lines>>(slice.lines, slice.firstLineIndex, options, advancedJson, observer));
        // Each run's lists stay its own (the first run's session takes the
        // others' as parts): room for its own lines.
        const std::size_t sliceEnd = i + 1 < runCount ? slices[i + 1].firstLineIndex : lineCount;
        runs.back()->session.reserve(sliceEnd - slice.firstLineIndex);
        if (spill)
            runs.back()->session.spillTo(*spill);
        if (countAdvancedOnly)
            runs.back()->session.countAdvancedOnly();
        if (scriptletExceptions)
            runs.back()->session.finishScriptletsWith(scriptletExceptions);
        if (reportFailures && !again.parseFailuresReported)
            runs.back()->ruleFactory.setFailureObserver(diagnostics->onRuleFailure);
        if (again.limitSharedUrlFilters)
            runs.back()->session.limitSharedUrlFilters();
    }
    std::vector<char> completed(runCount, 0);
    std::vector<std::exception_ptr> failures(runCount);
    std::atomic<std::size_t> nextRun = 0;
    auto fileRuns = [&] {
        for (std::size_t i; (i = nextRun.fetch_add(1)) < runCount;) {
            try {
                completed[i] = runs[i]->file(*badfilterRules, options, advancedText);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 1; i < threadCount; ++i)
            threads.emplace_back(fileRuns);
        fileRuns();
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    if (std::find(completed.begin(), completed.end(), 0) != completed.end() || isCancelled(options.progress))
        return ConversionResult::empty();

    Run<Lines>& first = *runs.front();
    std::vector<Compiler::Session*> laterSessions;
    for (std::size_t i = 1; i < runCount; ++i) {
        laterSessions.push_back(&runs[i]->session);
        first.cosmeticText.append(std::move(runs[i]->cosmeticText));
        first.networkText.append(std::move(runs[i]->networkText));
    }
    first.session.append(laterSessions);
    // The look-ahead takes a superset of the lines that can hold a
    // scriptlet exception; should it ever miss one, the list is converted
    // again without it rather than given with that exception unapplied.
    if (scriptletExceptions && first.session.scriptletExceptionCount() != lookAhead.scriptletExceptionCount())
        return convertLines(rules, options, false, again);
    // Entries past the limit fail in line order, however the list was cut
    // in runs: a list where they may be is filed again in one run that
    // counts them exactly (hostile lists only; real ones stay far below).
    if (first.session.mayShareUrlFiltersPastTheLimit()) {
        runs.clear(); // this pass's entries go before the next is made
        return convertLines(rules, options, scriptletsAhead, Again { .limitSharedUrlFilters = true, .parseFailuresReported = reportFailures });
    }
    // What is left works on entries that hold their own text.
    if (options.rulesRead)
        options.rulesRead();

    const BlockerEntryEncoder::TextSink* sink = options.convertedSink ? &options.convertedSink : nullptr;
    static const BlockerEntryEncoder::TextSink nowhere = [](std::string_view) {};
    const BlockerEntryEncoder::TextSink* advancedSink = options.countAdvancedBlockingOnly ? &nowhere : options.advancedSink ? &options.advancedSink : nullptr;
    const Distributor distributor(limit, advancedJson, options.maxJsonSizeBytes, sink, advancedSink);
    auto advancedOutputOf = [&](const StreamedCompilation& compilation) {
        return countAdvancedOnly ? distributor.countAdvanced(compilation) : distributor.writeAdvanced(compilation);
    };
    Compiler::Session& session = first.session;
    // Each output is written as soon as its categories are final: the
    // advanced one (a list split in runs has many) on a thread of its own,
    // while element hiding is finished and the regular one written here.
    std::future<std::optional<Distributor::AdvancedOutput>> advanced;
    const bool advancedOnItsOwn = advancedJson && runCount > 1;
    if (advancedOnItsOwn) {
        advanced = std::async(std::launch::async, [&]() -> std::optional<Distributor::AdvancedOutput> {
            if (!session.finishAdvanced(options.progress))
                return std::nullopt;
            return advancedOutputOf(session.compilation());
        });
    }
    if (!session.finishRegular(options.progress) || (!advancedOnItsOwn && !session.finishAdvanced(options.progress)))
        return ConversionResult::empty(); // after `advanced` is done
    StreamedCompilation& compilation = session.compilation();
    int errorsCount = 0;
    for (const auto& run : runs)
        errorsCount += run->errors.count;
    compilation.lists.errorsCount = errorsCount;
    ConversionResult result = distributor.writeRegular(compilation);
    std::optional<Distributor::AdvancedOutput> advancedOutput = advancedOnItsOwn ? advanced.get() : advancedOutputOf(compilation);
    if (!advancedOutput)
        return ConversionResult::empty();
    distributor.addAdvanced(result, std::move(*advancedOutput));
    compilation.lists.message = ContentBlockerConverter::createMessage(compilation);
    result.message = compilation.lists.message;
    if (advancedText) {
        TextPart text = std::move(first.cosmeticText);
        text.append(std::move(first.networkText));
        result.advancedBlockingText = std::move(text.text);
    }
    return result;
}

// Hands the placeholder of an empty result to the sink, the way entries go
// (an advanced one wanted only for its counts to nowhere).
ConversionResult handOver(ConversionResult result, const ContentBlockerConverter::Options& options)
{
    if (options.convertedSink && !result.converted.empty()) {
        options.convertedSink(result.converted);
        result.converted.clear();
    }
    const bool advancedJson = options.advancedBlocking && options.advancedBlockingFormat == AdvancedBlockingFormat::json;
    if (advancedJson && result.advancedBlocking && options.countAdvancedBlockingOnly) {
        result.advancedBlocking->clear();
    } else if (options.advancedSink && advancedJson && result.advancedBlocking && !result.advancedBlocking->empty()) {
        options.advancedSink(*result.advancedBlocking);
        result.advancedBlocking->clear();
    }
    return result;
}

} // namespace

ConversionResult ContentBlockerConverter::convertText(std::string_view text, const Options& options) const
{
    if (text.empty())
        return handOver(ConversionResult::empty(), options);
    return handOver(convertLines(text, options), options);
}

ConversionResult ContentBlockerConverter::convertArray(std::span<const std::string_view> rules, const Options& options) const
{
    if (rules.empty() || (rules.size() == 1 && rules[0].empty()))
        return handOver(ConversionResult::empty(), options);
    return handOver(convertLines(rules, options), options);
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
