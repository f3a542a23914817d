#pragma once
// Stage 1 of a conversion (ConversionPipeline.h): cuts the list into runs of
// lines that the next stages file one a task. Rules are independent until
// badfilter rules, exceptions and compaction meet, which happens in the
// look-ahead (stage 2) and from the join on (stage 4): in between, a long
// list is filed in runs, in parallel where the executor allows.
//
// A plan borrows the caller's lines or text; it is made once a pass and
// read by the filing stage.

#include "Text/Text.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora {

// Lines of a list: the caller's lines, or those of a text split at "\n"
// (text::LineViews), which are never all held at once.
using ListLines = std::variant<std::span<const std::string_view>, text::LineViews>;

// The whole list, as the caller gave it.
class ListInput {
public:
    static ListInput ofLines(std::span<const std::string_view> lines) { return ListInput(lines); }
    static ListInput ofText(std::string_view text) { return ListInput(text::LineViews(text)); }

    const ListLines& lines() const { return lines_; }

private:
    explicit ListInput(ListLines lines) : lines_(lines) { }
    ListLines lines_;
};

class RunPlan {
public:
    struct Run {
        ListLines lines;
        std::size_t firstLineIndex = 0;
        std::size_t lineCount = 0;
    };

    // Runs for `width` tasks at once: one run when `width` is 1, else a
    // few a task (parts of a list differ in cost: element hiding costs more
    // than blocking), of at least kMinimumRunLines lines each. A text is cut
    // into runs of about as many bytes, after a line break.
    static RunPlan make(const ListInput& list, unsigned width);

    static constexpr std::size_t kMinimumRunLines = 2048;
    static constexpr std::size_t kRunsPerTask = 3;

    std::span<const Run> runs() const { return runs_; }

private:
    std::vector<Run> runs_;
};

} // namespace velmora
