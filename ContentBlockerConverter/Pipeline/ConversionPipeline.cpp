#include "ContentBlockerConverter/Pipeline/ConversionPipeline.h"

#include "ContentBlockerConverter/Pipeline/ConversionExecutor.h"
#include "ContentBlockerConverter/Pipeline/ConversionSettings.h"
#include "ContentBlockerConverter/Pipeline/Distribution.h"
#include "ContentBlockerConverter/Pipeline/Finishing.h"
#include "ContentBlockerConverter/Pipeline/JoinedRuns.h"
#include "ContentBlockerConverter/Pipeline/ListLookAhead.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <optional>

namespace velmora {
namespace {

// One pass over the list: stages 1 and 3 to 6, with the look-ahead's
// findings (stage 2), which serve every pass.
class Pass {
public:
    Pass(const ListInput& list, const ConversionSettings& settings, const ConversionExecutor& executor)
        : list_(list), settings_(settings), executor_(executor)
    {
    }

    // Nothing when the list must be filed again, exactly.
    std::optional<ConversionResult> run(const ListLookAhead& ahead, FilingMode mode) const;

private:
    unsigned width(FilingMode mode) const;
    std::optional<JoinedRuns> fileAndJoin(const ListLookAhead& ahead, FilingMode mode, SpillFile* spill) const;
    ConversionResult writeOutputs(JoinedRuns& joined) const;

    const ListInput& list_;
    const ConversionSettings& settings_;
    const ConversionExecutor& executor_;
};

// Failures reported or logged as they happen come in line order, and the
// exact pass counts in line order: those take one run.
unsigned Pass::width(FilingMode mode) const
{
    if (settings_.observesFailures || settings_.logs || mode.limitsSharedUrlFilters)
        return 1;
    return executor_.width();
}

// Stages 1, 3 and 4. Nothing when cancelled.
std::optional<JoinedRuns> Pass::fileAndJoin(const ListLookAhead& ahead, FilingMode mode, SpillFile* spill) const
{
    const RunPlan plan = RunPlan::make(list_, width(mode));
    std::vector<std::unique_ptr<FilingRun>> runs;
    for (const RunPlan::Run& run : plan.runs())
        runs.push_back(std::make_unique<FilingRun>(run, settings_, ahead, mode, spill));
    std::vector<char> completed(runs.size(), 0);
    executor_.forEach(runs.size(), [&](std::size_t i) { completed[i] = runs[i]->file(); });
    if (std::ranges::find(completed, 0) != completed.end() || isCancelled(settings_.options.progress))
        return std::nullopt;
    return std::optional<JoinedRuns>(std::in_place, std::move(runs));
}

// Stages 5 and 6: each output is written as soon as its categories are
// final; the advanced one of a list filed in runs (it then has many
// entries) at once with the regular one.
ConversionResult Pass::writeOutputs(JoinedRuns& joined) const
{
    Finishing finishing(joined, settings_.options.progress);
    Distribution distribution(settings_);
    StreamedCompilation& compilation = joined.compilation();
    std::optional<ConversionResult> regular;
    bool advancedWritten = false;
    if (settings_.advancedJson && joined.runCount() > 1) {
        executor_.forEach(2, [&](std::size_t output) {
            if (output == 0 && finishing.finishRegular())
                regular = distribution.writeRegular(compilation);
            if (output == 1 && finishing.finishAdvanced()) {
                distribution.writeAdvanced(compilation);
                advancedWritten = true;
            }
        });
    } else if (finishing.finishRegular() && finishing.finishAdvanced()) {
        regular = distribution.writeRegular(compilation);
        distribution.writeAdvanced(compilation);
        advancedWritten = true;
    }
    if (!regular || !advancedWritten)
        return ConversionResult::empty();
    return distribution.complete(std::move(*regular), compilation, joined.takeAdvancedText());
}

std::optional<ConversionResult> Pass::run(const ListLookAhead& ahead, FilingMode mode) const
{
    std::optional<JoinedRuns> joined = fileAndJoin(ahead, mode, settings_.spill);
    if (!joined)
        return ConversionResult::empty();
    // The look-ahead takes every line that can make a scriptlet exception
    // (ListLookAhead.cpp), and the runs file every rule it makes.
    assert(!ahead.scriptletExceptions() || joined->session().scriptletExceptionCount() == ahead.scriptletExceptionCount());
    // Entries past the limit fail in line order, however the list was cut
    // in runs: a list where they may be is filed again in one run that
    // counts them exactly (hostile lists only; real ones stay far below).
    if (joined->session().mayShareUrlFiltersPastTheLimit())
        return std::nullopt;
    // What is left works on entries that hold their own text.
    settings_.client.didReadRules();
    return writeOutputs(*joined);
}

} // namespace

ConversionResult ConversionPipeline::convert(const ListInput& list, const ConversionOptions& options)
{
    const ConversionSettings settings(options);
    if (isCancelled(options.progress))
        return Distribution::deliver(ConversionResult::empty(), settings);
    static const InlineExecutor callingThread;
    const Pass pass(list, settings, options.executor ? *options.executor : callingThread);
    const std::optional<ListLookAhead> ahead = ListLookAhead::read(list, settings);
    if (!ahead)
        return Distribution::deliver(ConversionResult::empty(), settings);
    std::optional<ConversionResult> result = pass.run(*ahead, {});
    if (!result) {
        // This pass's entries are gone before the next is made.
        result = pass.run(*ahead, { .limitsSharedUrlFilters = true, .parseFailuresReported = settings.observesFailures });
    }
    assert(result);
    return Distribution::deliver(std::move(*result), settings);
}

ConversionResult ConversionPipeline::nothingToConvert(const ConversionOptions& options)
{
    return Distribution::deliver(ConversionResult::empty(), ConversionSettings(options));
}

} // namespace velmora
