#include "ContentBlockerConverter/Pipeline/RunPlan.h"

#include <algorithm>

namespace velmora {
namespace {

// The lines to plan runs for: a text's are guessed from its size (list
// lines run to a few dozen bytes), which spares a pass over it.
std::size_t plannedLineCount(std::span<const std::string_view> lines)
{
    return lines.size();
}

std::size_t plannedLineCount(const text::LineViews& lines)
{
    constexpr std::size_t kBytesPerLine = 32;
    return lines.text().size() / kBytesPerLine + 1;
}

// Lines: runs of about as many lines each.
std::vector<RunPlan::Run> cut(std::span<const std::string_view> lines, std::size_t runCount)
{
    std::vector<RunPlan::Run> runs;
    for (std::size_t i = 0; i < runCount; ++i) {
        const std::size_t begin = lines.size() * i / runCount;
        const std::size_t end = lines.size() * (i + 1) / runCount;
        runs.push_back({ lines.subspan(begin, end - begin), begin, end - begin });
    }
    return runs;
}

// A text: runs of about as many bytes each, cut after a line break, each
// knowing its first line's index from the breaks before it. A text may give
// fewer runs than planned (a last line longer than a run).
std::vector<RunPlan::Run> cut(const text::LineViews& lines, std::size_t runCount)
{
    const std::string_view text = lines.text();
    std::vector<RunPlan::Run> runs;
    std::size_t begin = 0;
    std::size_t firstLineIndex = 0;
    for (std::size_t i = 1; i < runCount; ++i) {
        const std::size_t newline = text.find('\n', std::max(begin, text.size() * i / runCount));
        if (newline == std::string_view::npos)
            break;
        const std::string_view run = text.substr(begin, newline - begin);
        const std::size_t lineCount = text::countLineBreaks(run) + 1;
        runs.push_back({ text::LineViews(run), firstLineIndex, lineCount });
        firstLineIndex += lineCount;
        begin = newline + 1;
    }
    const std::string_view last = text.substr(begin);
    runs.push_back({ text::LineViews(last), firstLineIndex, text::countLineBreaks(last) + 1 });
    return runs;
}

} // namespace

RunPlan RunPlan::make(const ListInput& list, unsigned width)
{
    RunPlan plan;
    std::visit(
        [&](const auto& lines) {
            std::size_t runCount = 1;
            if (width > 1)
                runCount = std::clamp<std::size_t>(plannedLineCount(lines) / kMinimumRunLines, 1, std::size_t(width) * kRunsPerTask);
            plan.runs_ = cut(lines, runCount);
        },
        list.lines());
    return plan;
}

} // namespace velmora
