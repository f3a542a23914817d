// End-to-end conversion over real lists, beside a floor measured in the same
// run: a trivial pass that writes one JSON entry per line. Run with
// --peak-memory to measure peak resident memory of one conversion (in a child
// process) against the input size and the floor's.

#include "BenchLists.h"

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "Text/JsonText.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::bench {
namespace {

// bytes is the size of the files as read, not the sum of the lines; zero is how callers learn that
// no list text was found.
struct Input {
    std::vector<std::string> lines;
    std::size_t bytes = 0;
};

Input loadLists(const std::vector<std::string>& paths)
{
    Input input;
    for (const std::string& path : paths) {
        std::string text = readFile(path);
        input.bytes += text.size();
        // Moving takes over each line's buffer instead of copying it, which also matters for
        // memory: loadLists runs inside the children that reportPeakMemory measures.
        for (std::string& line : splitLines(text))
            input.lines.push_back(std::move(line));
    }
    return input;
}

// Loaded on the first call, which the benchmarks make through skipWithoutLists ahead of the timed
// loop, so file reading is not timed. With two threads, the static makes the second wait until the
// first has loaded.
const Input& easyLists()
{
    static const Input input = loadLists({ easyListPath(), easyPrivacyPath() });
    return input;
}

const Input& ublockLists()
{
    static const Input input = loadLists({ ublockFiltersPath(), ublockUnbreakPath() });
    return input;
}

// The floor: one block entry per line, escaped, into one growing text.
std::string trivialPass(const std::vector<std::string>& lines)
{
    // The text grows without a reserve, so its reallocations are part of the floor. A size above 1
    // means an entry already follows the bracket and needs a comma; no lines at all give [].
    std::string out = "[";
    for (const std::string& line : lines) {
        if (out.size() > 1)
            out.push_back(',');
        out.append(R"({"trigger":{"url-filter":")");
        json::appendEscaped(out, line);
        out.append(R"("},"action":{"type":"block"}})");
    }
    out.push_back(']');
    return out;
}

// As the command line converts: a long list in runs on every processor the
// process may run on (at most eight).
const ThreadExecutor& threads()
{
    static const ThreadExecutor executor;
    return executor;
}

ConversionResult convertEasyLists()
{
    return ContentBlockerConverter().convertArray(easyLists().lines,
        { .safariVersion = SafariVersion::safari16_4(), .optimize = true, .executor = &threads() });
}

// True means the caller must return before its timed loop. One list with text is enough to run,
// because bytes sums both files.
bool skipWithoutLists(benchmark::State& state, const Input& input)
{
    if (input.bytes > 0)
        return false;
    state.SkipWithError("filter lists not installed (webext-ublock-origin-firefox)");
    return true;
}

void BM_FloorEasyLists(benchmark::State& state)
{
    if (skipWithoutLists(state, easyLists()))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(trivialPass(easyLists().lines));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * easyLists().bytes));
}
BENCHMARK(BM_FloorEasyLists)->Unit(benchmark::kMillisecond);

// Threads(2) runs two conversions at once, as a refresh does; compare its
// per-conversion time with the single-thread run.
void BM_ConvertEasyLists(benchmark::State& state)
{
    if (skipWithoutLists(state, easyLists()))
        return;
    int entries = 0;
    for (auto _ : state)
        entries = convertEasyLists().convertedCount;
    // The library sums counters over threads, so the two-thread run shows twice the entries of one
    // conversion.
    state.counters["entries"] = entries;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * easyLists().bytes));
}
BENCHMARK(BM_ConvertEasyLists)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(2);

void BM_ConvertUblockAdvanced(benchmark::State& state)
{
    if (skipWithoutLists(state, ublockLists()))
        return;
    int advanced = 0;
    for (auto _ : state) {
        auto result = ContentBlockerConverter().convertArray(ublockLists().lines,
            { .safariVersion = SafariVersion::safari16_4(), .optimize = true, .advancedBlocking = true, .executor = &threads() });
        advanced = result.advancedBlockingConvertedCount;
    }
    state.counters["advanced_entries"] = advanced;
}
BENCHMARK(BM_ConvertUblockAdvanced)->Unit(benchmark::kMillisecond);

// Peak resident memory of `work` run once in a fresh child process, in KiB.
template <typename Work>
long childPeakKiB(Work work)
{
    pid_t pid = fork();
    if (pid == 0) {
        work();
        // _exit skips exit handlers and stdio flushing, so output buffered in the parent before
        // the fork is not written a second time by the child.
        _exit(0);
    }
    int status = 0;
    rusage usage {};
    // wait4 reports usage for this one child; RUSAGE_CHILDREN would give the largest peak of the
    // children so far and hide a smaller, later one.
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

int reportPeakMemory()
{
    std::vector<std::string> paths = { easyListPath(), easyPrivacyPath() };
    std::size_t inputBytes = 0;
    for (const auto& path : paths)
        inputBytes += readFile(path).size();
    if (inputBytes == 0) {
        std::fprintf(stderr, "filter lists not installed (webext-ublock-origin-firefox)\n");
        return 1;
    }
    long baseline = childPeakKiB([] {});
    long floor = childPeakKiB([&] { benchmark::DoNotOptimize(trivialPass(loadLists(paths).lines)); });
    long convert = childPeakKiB([&] {
        Input input = loadLists(paths);
        benchmark::DoNotOptimize(
            ContentBlockerConverter().convertArray(input.lines, { .safariVersion = SafariVersion::safari16_4(), .optimize = true, .executor = &threads() }));
    });
    double inputKiB = static_cast<double>(inputBytes) / 1024.0;
    std::printf("input (EasyList + EasyPrivacy): %.0f KiB\n", inputKiB);
    std::printf("process baseline peak:  %ld KiB\n", baseline);
    std::printf("floor peak:             %ld KiB (%.1fx input above baseline)\n", floor, (floor - baseline) / inputKiB);
    std::printf("convertArray peak:      %ld KiB (%.1fx input above baseline, %.2fx the floor)\n", convert, (convert - baseline) / inputKiB,
        static_cast<double>(convert - baseline) / static_cast<double>(floor - baseline));
    return 0;
}

} // namespace
} // namespace velmora::bench

int main(int argc, char** argv)
{
    // Checked before the library sees the arguments: this mode runs no benchmark, and its result
    // becomes the exit code, 1 when no list text was found.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--peak-memory") == 0)
            return velmora::bench::reportPeakMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
