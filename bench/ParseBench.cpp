// Rule creation (RuleFactory::createRules) over real lists, in lines per
// second, beside a baseline measured in the same run that only reads the file
// and splits it into lines. After the usual table a summary prints both rates
// and their ratio for each list.
//
//   parse_bench                                   # all lists
//   parse_bench --benchmark_filter=easylist       # one list

#include "BenchLists.h"

#include "ContentBlockerConverter/RuleFactory/RuleFactory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace velmora::bench {
namespace {

constexpr const char* kLinesPerSecond = "lines/s";

struct List {
    std::string name;
    std::string path;
    std::vector<std::string> lines; // empty when the file is absent
};

std::vector<List>& lists()
{
    static std::vector<List> lists = [] {
        std::vector<List> result {
            { "easylist", easyListPath(), {} },
            { "easyprivacy", easyPrivacyPath(), {} },
            { "ublock-filters", ublockFiltersPath(), {} },
        };
        for (List& list : result) {
            std::string text = readFile(list.path);
            if (!text.empty())
                list.lines = splitLines(text);
        }
        return result;
    }();
    return lists;
}

void setLineRate(benchmark::State& state, std::size_t lines)
{
    state.counters[kLinesPerSecond] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}

// The baseline: read the whole file and split it, as the app does before
// handing the lines to the converter.
void readAndSplit(benchmark::State& state, const List& list)
{
    std::size_t lines = 0;
    for (auto _ : state) {
        std::vector<std::string> split = splitLines(readFile(list.path));
        lines = split.size();
        benchmark::DoNotOptimize(split.data());
    }
    setLineRate(state, lines);
}

void createRules(benchmark::State& state, const List& list)
{
    std::size_t rules = 0;
    int errors = 0;
    for (auto _ : state) {
        ErrorsCounter errorsCounter;
        RuleFactory factory(errorsCounter);
        std::vector<RulePtr> created = factory.createRules(list.lines, SafariVersion::safari16_4(), nullptr);
        rules = created.size();
        errors = errorsCounter.count;
        benchmark::DoNotOptimize(created.data());
    }
    setLineRate(state, list.lines.size());
    state.counters["rules"] = static_cast<double>(rules);
    state.counters["errors"] = errors;
}

template <typename... Args>
std::string format(const char* pattern, Args... args)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

std::string readSplitName(const List& list) { return "read_split/" + list.name; }
std::string createRulesName(const List& list) { return "create_rules/" + list.name; }

void registerBenchmarks()
{
    // By pointer: the lines stay in lists() and are not copied per benchmark.
    // All baselines first, so the console table keeps one header per kind.
    for (const List& list : lists()) {
        if (list.lines.empty()) {
            std::fprintf(stderr, "parse_bench: skipping %s, not found (install webext-ublock-origin-firefox): %s\n", list.name.c_str(), list.path.c_str());
            continue;
        }
        const List* entry = &list;
        benchmark::RegisterBenchmark(readSplitName(list).c_str(), [entry](benchmark::State& state) { readAndSplit(state, *entry); })
            ->Unit(benchmark::kMillisecond);
    }
    for (const List& list : lists()) {
        if (list.lines.empty())
            continue;
        const List* entry = &list;
        benchmark::RegisterBenchmark(createRulesName(list).c_str(), [entry](benchmark::State& state) { createRules(state, *entry); })
            ->Unit(benchmark::kMillisecond);
    }
}

// The console table, then per list: baseline rate, rule-creation rate and
// how many times slower rule creation is.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            auto counter = run.counters.find(kLinesPerSecond);
            if (counter == run.counters.end())
                continue;
            // Repetitions are averaged.
            Rate& rate = rates_[run.benchmark_name()];
            rate.sum += counter->second.value;
            ++rate.count;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << '\n' << format("%-16s %10s %18s %18s %8s", "list", "lines", "read+split line/s", "createRules line/s", "ratio") << '\n';
        for (const List& list : lists()) {
            if (list.lines.empty()) {
                out << format("%-16s skipped: not installed", list.name.c_str()) << '\n';
                continue;
            }
            auto baseline = rates_.find(readSplitName(list));
            auto parse = rates_.find(createRulesName(list));
            if (baseline == rates_.end() || parse == rates_.end())
                continue; // filtered out
            double baselineRate = baseline->second.mean();
            double parseRate = parse->second.mean();
            out << format("%-16s %10zu %18.0f %18.0f %7.1fx", list.name.c_str(), list.lines.size(), baselineRate, parseRate,
                       parseRate > 0 ? baselineRate / parseRate : 0.0)
                << '\n';
        }
        out << "rates are lines per CPU second; ratio = read+split rate / createRules rate\n";
        out.flush();
    }

private:
    struct Rate {
        double sum = 0;
        int count = 0;
        double mean() const { return count ? sum / count : 0; }
    };
    std::map<std::string, Rate> rates_;
};

} // namespace
} // namespace velmora::bench

int main(int argc, char** argv)
{
    // Each iteration allocates and frees a few MB; by default glibc hands
    // that back to the kernel every time and the next iteration pays for the
    // page faults again, which swamped the baseline (EasyList read+split ran
    // 4x slower than EasyPrivacy). Keep freed memory in the process instead.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // A display reporter of our own gets no options from the flags; colour
    // only on a terminal, and never when asked not to.
    bool colour = isatty(STDOUT_FILENO);
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--benchmark_color=false") || !std::strcmp(argv[i], "--benchmark_color=no"))
            colour = false;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    velmora::bench::registerBenchmarks();
    velmora::bench::SummaryReporter reporter(colour ? benchmark::ConsoleReporter::OO_Defaults : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
