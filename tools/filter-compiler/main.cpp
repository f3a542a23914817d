// velmora-filter-compiler: compiles one content blocker into the filter
// store, for the app and the command line, which run it as a child process
// (FilterCompiler.h): a compile job as JSON on standard input, the report
// as JSON on standard output. Exit status 0 with a report, 2 for a job that
// cannot be read. WebKit's compiler needs no display.
#include "Velmora/Platform/FilterCompiler.h"

#include <iostream>
#include <iterator>

int main()
{
    std::string input { std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>() };
    std::optional<velmora::CompileJob> job = velmora::decodeJob(input);
    if (!job) {
        std::cerr << "velmora-filter-compiler: the job on standard input is not a compile job\n";
        return 2;
    }
    input.clear();
    input.shrink_to_fit();
    std::cout << velmora::encodeReport(velmora::runCompileJob(*job)) << std::endl;
    return 0;
}
