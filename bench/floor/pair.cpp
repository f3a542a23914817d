// Times two commands as whole processes, in turn, with nothing but this
// program around them: each run is one fork and exec, its wall time taken
// around it with the monotonic clock and its peak memory from wait4().
// Prints each command's min and median wall time and median peak memory,
// and the median and spread of the paired ratios (B's run over the A run
// just before it), which a change of the machine's load affects least.
//   velmora-bench-pair RUNS -- COMMAND_A ARGS... -- COMMAND_B ARGS...
// Each command's standard output and error go to /dev/null; one warm-up run
// of each is not counted. Exits 1 when a run fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Run {
    double milliseconds = 0;
    long peakKib = 0;
};

bool runOnce(std::vector<char*>& command, Run& run)
{
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(command[0], command.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (wait4(child, &status, 0, &usage) != child)
        return false;
    run.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.peakKib = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <typename T> T median(std::vector<T> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::vector<char*>> commands;
    int runs = argc > 1 ? std::atoi(argv[1]) : 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            commands.emplace_back();
        else if (!commands.empty())
            commands.back().push_back(argv[i]);
    }
    if (runs < 1 || commands.size() != 2 || commands[0].empty() || commands[1].empty()) {
        std::fprintf(stderr, "usage: velmora-bench-pair RUNS -- COMMAND_A ARGS... -- COMMAND_B ARGS...\n");
        return 2;
    }
    for (auto& command : commands)
        command.push_back(nullptr);
    std::vector<Run> a(runs), b(runs);
    Run warmup;
    if (!runOnce(commands[0], warmup) || !runOnce(commands[1], warmup)) {
        std::fprintf(stderr, "a command failed\n");
        return 1;
    }
    for (int i = 0; i < runs; ++i) {
        if (!runOnce(commands[0], a[i]) || !runOnce(commands[1], b[i])) {
            std::fprintf(stderr, "a command failed\n");
            return 1;
        }
    }
    std::vector<double> ratios, aTimes, bTimes;
    std::vector<long> aPeaks, bPeaks;
    for (int i = 0; i < runs; ++i) {
        ratios.push_back(b[i].milliseconds / a[i].milliseconds);
        aTimes.push_back(a[i].milliseconds);
        bTimes.push_back(b[i].milliseconds);
        aPeaks.push_back(a[i].peakKib);
        bPeaks.push_back(b[i].peakKib);
    }
    std::ranges::sort(ratios);
    std::printf("A min %.1f ms median %.1f ms peak %ld KiB\n", *std::ranges::min_element(aTimes), median(aTimes), median(aPeaks));
    std::printf("B min %.1f ms median %.1f ms peak %ld KiB\n", *std::ranges::min_element(bTimes), median(bTimes), median(bPeaks));
    std::printf("B/A paired: median %.2f  (quartiles %.2f-%.2f, %d pairs)\n", ratios[runs / 2], ratios[runs / 4], ratios[(3 * runs) / 4], runs);
    return 0;
}
