/*
 * Folds the later runs into the first in index order, which must be line order.
 */
#include "ContentBlockerConverter/Pipeline/JoinedRuns.h"

namespace velmora {

JoinedRuns::JoinedRuns(std::vector<std::unique_ptr<FilingRun>> runs)
    : runs_(std::move(runs))
{
    FilingRun& first = *runs_.front();
    std::vector<Compiler::Session*> later;
    for (std::size_t i = 1; i < runs_.size(); ++i) {
        later.push_back(&runs_[i]->session());
        first.advancedText().append(std::move(runs_[i]->advancedText()));
    }
    first.session().append(later);
}

// Summed anew at each call, since joining the sessions leaves each run its own counter.
int JoinedRuns::errorsCount() const
{
    int count = 0;
    for (const auto& run : runs_)
        count += run->errorsCount();
    return count;
}

} // namespace velmora
