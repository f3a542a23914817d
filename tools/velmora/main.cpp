// velmora: converts filter lists and queries the advanced-blocking engine.
// The app's commands (lists, enable, ..., browse) are handed to
// velmora-app-commands, so these two start without GTK and WebKit.
#include "Commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <malloc.h>
#include <unistd.h>

namespace {

// Runs velmora-app-commands from the folder of this program with the same
// arguments; returns only when that fails.
int handOver(char** argv)
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    std::filesystem::path program = (error ? std::filesystem::path(argv[0]).parent_path() : self.parent_path()) / "velmora-app-commands";
    ::execv(program.c_str(), argv);
    std::cerr << "velmora: cannot run " << program.string() << ": " << std::strerror(errno) << '\n';
    return 2;
}

// This program runs once over a list and exits. Large blocks kept in the
// heap when freed are used again, where glibc would map each afresh and
// unmap it on free (every unmapping interrupts the other threads, every
// fresh page faults in again); the heap grows a mebibyte at a time rather
// than a page at a time.
void tuneAllocatorForOneRun()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TOP_PAD, 1 << 20);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace velmora::cli;
    if (argc > 1 && *appCommandDescription(argv[1]))
        return handOver(argv);
    tuneAllocatorForOneRun();

    CLI::App app { "Velmora: converts filter lists into content-blocker JSON", "velmora" };
    app.require_subcommand(1);
    CommandAction convert = addConvertCommand(app);
    // The app's commands are listed (help, unknown-command messages) but run
    // elsewhere: handOver above has taken them already.
    for (const AppCommand& command : appCommands) {
        if (std::string_view(command.name) == "browse")
            continue;
        app.add_subcommand(command.name, command.description)->allow_extras();
    }
    CommandAction engine = addEngineCommand(app);
    app.add_subcommand("browse", appCommandDescription("browse"))->allow_extras();
    return parseAndRun(app, argc, argv, [&] {
        if (app.got_subcommand("convert"))
            return convert();
        if (app.got_subcommand("engine"))
            return engine();
        return -1;
    });
}
