/*
 * Tests the pipeline from its parts up to whole conversions. The executor tests count tasks and
 * threads, and the run plan test puts the runs together again and compares them with the list. The
 * conversion tests build large lists, so that there is work for several runs, and compare whole
 * results between ways of filing or watch the thread of the client's calls. Expected values come
 * from how each list is built, so changing a generator means changing its numbers too.
 */
#include "ContentBlockerConverter/Pipeline/ConversionPipeline.h"

#include "ContentBlockerConverter/Pipeline/ConversionClient.h"
#include "ContentBlockerConverter/Pipeline/ConversionExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace velmora {
namespace {

// The views borrow the caller's strings and the pipeline borrows the views, so both must last
// until the call returns, as they do here.
ConversionResult convert(const std::vector<std::string>& lines, const ConversionOptions& options)
{
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    return ConversionPipeline::convert(ListInput::ofLines(views), options);
}

// Checks the upper bound on tasks at once, not that the width is ever reached, which would depend
// on the machine's scheduling.
TEST(ConversionExecutor, RunsEveryTaskOnceWithinItsWidthAndTheFirstOnTheCallingThread)
{
    for (unsigned width : { 1U, 2U, 5U }) {
        SCOPED_TRACE(width);
        const ThreadExecutor threads(width);
        const InlineExecutor callingThread;
        for (const ConversionExecutor* executor : { static_cast<const ConversionExecutor*>(&threads), static_cast<const ConversionExecutor*>(&callingThread) }) {
            constexpr std::size_t kTasks = 40;
            std::vector<std::atomic<int>> calls(kTasks);
            std::atomic<unsigned> running = 0;
            std::atomic<unsigned> mostAtOnce = 0;
            // Needs no atomic: only task 0 writes it, and it is read after forEach() has returned.
            std::thread::id firstThread;
            executor->forEach(kTasks, [&](std::size_t i) {
                const unsigned now = ++running;
                // Raises the maximum without a lock. A failed exchange reloads `seen`: with now 3
                // and seen 2, if another task has just stored 4, seen becomes 4 and the loop ends
                // with the larger value kept.
                for (unsigned seen = mostAtOnce; now > seen && !mostAtOnce.compare_exchange_weak(seen, now);) { }
                if (i == 0)
                    firstThread = std::this_thread::get_id();
                // Holds each task open for a while, so that tasks overlap and a count above the
                // width would show.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++calls[i];
                --running;
            });
            for (std::size_t i = 0; i < kTasks; ++i)
                EXPECT_EQ(calls[i], 1) << i;
            EXPECT_LE(mostAtOnce, executor->width());
            EXPECT_EQ(firstThread, std::this_thread::get_id());
        }
    }
}

// Tasks 4 and 7 both throw, and the error of the lower index is expected, whichever of them fails
// first on the threads.
TEST(ConversionExecutor, AFailedTaskLetsTheOthersRunAndIsThrownAfterThem)
{
    const ThreadExecutor threads(3);
    const InlineExecutor callingThread;
    for (const ConversionExecutor* executor : { static_cast<const ConversionExecutor*>(&threads), static_cast<const ConversionExecutor*>(&callingThread) }) {
        std::atomic<int> ran = 0;
        try {
            executor->forEach(10, [&](std::size_t i) {
                // Counted before the throw, so the failing tasks are part of the 10.
                ++ran;
                if (i == 4 || i == 7)
                    throw std::runtime_error("task " + std::to_string(i));
            });
            // Records the failure without leaving the test, so the count below is still checked.
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "task 4");
        }
        EXPECT_EQ(ran, 10);
    }
}

// Walks the runs of each plan in order and collects their lines; the result must equal the list,
// with no line lost, repeated or moved.
TEST(RunPlan, RunsCoverEveryLineOnceInOrder)
{
    std::vector<std::string> lines;
    std::string text;
    for (std::size_t i = 0; i < 30000; ++i) {
        // Lines of very different lengths, so that runs of a text cut by
        // bytes hold different numbers of lines.
        lines.push_back(std::string(i % 50 == 0 ? 400 : i % 7, 'a') + std::to_string(i));
        // Puts a break between lines but none after the last, so that endingInABreak differs from
        // it by just that one character.
        text.append(i ? "\n" : "").append(lines.back());
    }
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    const std::string endingInABreak = text + "\n";
    // A named variable, because its case borrows both the vector and the text of its line.
    const std::vector<std::string> oneLine = { lines.back() };
    // Bounds on the number of runs, equal where the plan is exact. Lines are held by reference, so
    // they must outlive the table.
    struct Case {
        const char* name;
        ListInput list;
        const std::vector<std::string>& lines;
        unsigned width;
        std::size_t fewestRuns;
        std::size_t mostRuns;
    };
    // Runs of a text are planned from its size, and a text may give fewer
    // than planned.
    const Case cases[] = {
        { "lines, one task", ListInput::ofLines(views), lines, 1, 1, 1 },
        { "lines, two tasks", ListInput::ofLines(views), lines, 2, 2 * RunPlan::kRunsPerTask, 2 * RunPlan::kRunsPerTask },
        { "lines, more tasks than runs of the least length", ListInput::ofLines(views), lines, 16, 30000 / RunPlan::kMinimumRunLines,
            30000 / RunPlan::kMinimumRunLines },
        { "text, one task", ListInput::ofText(text), lines, 1, 1, 1 },
        { "text, three tasks", ListInput::ofText(text), lines, 3, 3, 3 * RunPlan::kRunsPerTask },
        { "text, a last empty line", ListInput::ofText(endingInABreak), lines, 3, 3, 3 * RunPlan::kRunsPerTask },
        { "text of one line", ListInput::ofText(oneLine[0]), oneLine, 8, 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunPlan plan = RunPlan::make(c.list, c.width);
        EXPECT_GE(plan.runs().size(), c.fewestRuns);
        EXPECT_LE(plan.runs().size(), c.mostRuns);
        std::vector<std::string> seen;
        for (const RunPlan::Run& run : plan.runs()) {
            // `seen` holds the lines of the earlier runs, so its size is the index at which this
            // run must start: a gap or an overlap fails here.
            EXPECT_EQ(run.firstLineIndex, seen.size());
            std::visit(
                [&](const auto& runLines) {
                    for (std::string_view line : runLines)
                        seen.emplace_back(line);
                },
                run.lines);
            EXPECT_EQ(run.lineCount, seen.size() - run.firstLineIndex);
        }
        // A text that ends in a break may yield one more line, an empty one: 30001 instead of
        // 30000. Only that exact surplus is dropped; any other difference fails below.
        if (seen.size() == c.lines.size() + 1 && seen.back().empty())
            seen.pop_back(); // the text's last empty line
        EXPECT_EQ(seen, c.lines);
    }
}

// Scriptlet exceptions in every spelling that makes one, far from the
// scriptlets they cancel: the look-ahead gathers them before the runs (with
// no client), which then finish each scriptlet as it is filed; a client
// that observes failures has the list filed in one run that holds every
// scriptlet to the end. The two must agree.
TEST(ConversionPipeline, ScriptletExceptionsGatheredAheadCancelWhatTheyCancelAtTheEnd)
{
    // Format strings for snprintf: "%%" becomes "%", so "#%%#" is written "#%#", and each %zu
    // takes the scriptlet's number. The last one is a network rule, which puts other lines between
    // the scriptlets.
    const std::vector<std::string_view> scriptlets = {
        "site%zu.org#%%#//scriptlet('set-constant', 'a%zu', '1')",
        "site%zu.org,other.org##+js(set-constant, b%zu, 1)",
        "s%zu.org#$#abort-on-property-read x%zu; log y%zu",
        "#%%#//scriptlet('log', 'z%zu')",
        "||ads%zu.example^",
    };
    // `cancels` tells whether the line, added alone to the list, must change the advanced output.
    struct Exception {
        std::string_view line;
        bool cancels;
    };
    // The fourth has blanks before it and a carriage return after it, and names a domain found in
    // no scriptlet; it still changes the output, because the log scriptlet applies everywhere. The
    // fifth holds a byte that never occurs in UTF-8, so its argument differs from the scriptlet's.
    const Exception exceptions[] = {
        { "site%zu.org#@%%#//scriptlet('set-constant', 'a%zu', '1')", true },
        { "other.org#@#+js(set-constant, b%zu, 1)", true },
        { "s%zu.org#@$#abort-on-property-read x%zu", true },
        { "  t%zu.org#@%%#//scriptlet('log', 'z%zu')\r", true },
        { "site%zu.org#@%%#//scriptlet('set-constant', 'a%zu\xff', '1')", false },
        // Not scriptlet exceptions: the masks are case-sensitive, and a
        // hiding exception may mention one in its selector.
        { "other.org#@#+JS(set-constant, b%zu, 1)", false },
        { "example.org#@#.x%zu[title=\"#@%%#\"]", false },
    };
    // The scriptlets in turn, numbered from a small pool, and the
    // exceptions for each number spread between them, so that a scriptlet
    // and its exceptions fall in different runs.
    auto list = [&](const std::vector<std::string_view>& exceptionLines) {
        std::vector<std::string> lines;
        char line[200];
        for (std::size_t i = 0; i < 24000; ++i) {
            // 499 and the five templates have no common factor, so each template meets each number
            // once in 2495 rounds, about nine times in the list.
            const std::size_t n = i % 499;
            // Passes three numbers whatever the template uses; printf functions ignore arguments
            // left over.
            std::snprintf(line, sizeof line, std::string(scriptlets[(i * 3) % scriptlets.size()]).c_str(), n, n, n);
            lines.emplace_back(line);
            for (std::string_view exception : exceptionLines) {
                // Exception k stands at round 48k, the last, 498, at round 23904, so all fit in
                // the 24000. Number 10 shows the distance: its exception comes at round 480, its
                // scriptlets at rounds 10, 509, 1008 and so on to the end.
                if (i % 48 == 0 && i / 48 < 499) {
                    std::snprintf(line, sizeof line, std::string(exception).c_str(), i / 48, i / 48);
                    lines.emplace_back(line);
                }
            }
        }
        return lines;
    };
    const ThreadExecutor threads(4);
    FailureReporter observer([](std::size_t, std::string_view, std::string_view) { });
    // Trusts all lines, so that the scriptlets are not refused before the compiler sees them.
    const ConversionOptions options { .safariVersion = SafariVersion::safari16_4(), .advancedBlocking = true, .trustedLines = TrustedLines::all() };
    // The three variants differ only in executor and client: `ahead` has threads and no client,
    // `atTheEnd` an observer and no executor, and `options` neither.
    ConversionOptions ahead = options;
    ahead.executor = &threads;
    ConversionOptions atTheEnd = options;
    atTheEnd.client = &observer;

    const std::vector<std::string> uncancelledLines = list({});
    const ConversionResult uncancelled = convert(uncancelledLines, ahead);
    // Guards the comparisons below, which would prove little if the list gave few scriptlet
    // entries.
    ASSERT_GT(uncancelled.advancedBlockingConvertedCount, 1000);
    std::vector<std::string_view> every;
    for (const Exception& exception : exceptions) {
        SCOPED_TRACE(exception.line);
        every.push_back(exception.line);
        const std::vector<std::string> lines = list({ exception.line });
        const ConversionResult gathered = convert(lines, ahead);
        EXPECT_EQ(gathered, convert(lines, atTheEnd));
        // Agreement alone could mean that both ways missed the exception, so the output is also
        // compared with that of the list without exceptions.
        EXPECT_EQ(gathered.advancedBlocking != uncancelled.advancedBlocking, exception.cancels);
    }
    // All exceptions together, so that several act on the same list, and those that cancel nothing
    // stand among those that do.
    const std::vector<std::string> lines = list(every);
    const ConversionResult gathered = convert(lines, ahead);
    EXPECT_EQ(gathered, convert(lines, atTheEnd));
    EXPECT_EQ(gathered, convert(lines, options)) << "the look-ahead, in one run";
    // Some entries must be gone altogether, not merely limited to fewer domains.
    EXPECT_LT(gathered.advancedBlockingConvertedCount, uncancelled.advancedBlockingConvertedCount);
}

// Where each call to a client comes from, and what it may throw.
class ThreadRecordingClient final : public ConversionClient {
public:
    bool writesConverted() const override { return true; }
    void writeConverted(std::string_view) override { record(converted); }
    AdvancedOutput advancedOutput() const override { return AdvancedOutput::written; }
    // Not recorded: the two outputs may be written at once on two threads, and the counters are
    // plain integers without a lock.
    void writeAdvanced(std::string_view) override
    {
        if (throwsFromAdvanced)
            throw std::runtime_error("disk full");
    }
    void didReadRules() override { record(rulesRead); }

    bool throwsFromAdvanced = false;
    int converted = 0;
    int rulesRead = 0;
    int elsewhere = 0;

private:
    // Counts calls from another thread instead of failing at once, so that the test can check them
    // after the conversion.
    void record(int& calls)
    {
        ++calls;
        if (std::this_thread::get_id() != caller)
            ++elsewhere;
    }
    // Taken when the client is made, so make it on the thread that calls convert().
    std::thread::id caller = std::this_thread::get_id();
};

// Even lines are network rules and odd ones CSS injections, so 40000 lines give exactly 20000
// entries in each output.
TEST(ConversionPipeline, ClientCallsComeOnTheCallingThreadAndWhatTheyThrowReachesTheCaller)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < 40000; ++i)
        lines.push_back(i % 2 ? "site" + std::to_string(i) + ".org#$#.ad { color: red }" : "||ads" + std::to_string(i) + ".example^");
    const ThreadExecutor threads(4);
    ThreadRecordingClient client;
    const ConversionOptions options { .safariVersion = SafariVersion::safari16_4(), .advancedBlocking = true, .executor = &threads, .client = &client };
    const ConversionResult result = convert(lines, options);
    EXPECT_EQ(result.convertedCount, 20000);
    EXPECT_EQ(result.advancedBlockingConvertedCount, 20000);
    EXPECT_GT(client.converted, 0);
    EXPECT_EQ(client.rulesRead, 1);
    EXPECT_EQ(client.elsewhere, 0);

    // The same list again, now with a client that fails while the advanced output is written: the
    // exception must come out of convert(), and not end in a task of the executor.
    client.throwsFromAdvanced = true;
    EXPECT_THROW(convert(lines, options), std::runtime_error);
}

} // namespace
} // namespace velmora
