/*
 * Both overloads reduce a finished conversion to one count for each category, then pass those
 * counts and the two totals to messageFor, so the wording and order of the message are decided in
 * one place.
 */
#include "ContentBlockerConverter/Pipeline/SummaryMessage.h"

namespace velmora {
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

std::string summaryMessage(const CompilationResult& result)
{
    // Filled in entryCategories order but read by messageFor in summaryOrder, so a category in
    // summaryOrder must also be in entryCategories to have its slot set.
    PerCategory<std::size_t> counts;
    for (const EntryCategoryInfo& info : entryCategories)
        counts[info.category] = result.entries[info.category].size();
    return messageFor(result.rulesCount, result.errorsCount, counts);
}

std::string summaryMessage(const StreamedCompilation& result)
{
    PerCategory<std::size_t> counts;
    for (const EntryCategoryInfo& info : entryCategories)
        counts[info.category] = result.count(info.category);
    return messageFor(result.lists.rulesCount, result.lists.errorsCount, counts);
}

} // namespace velmora
