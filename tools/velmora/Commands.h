#pragma once

#include "WriteBehind.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::cli {

// A failure the user caused (missing file, bad value): the command line
// prints it on one line and exits with status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads a whole file ("-" = standard input) as UTF-8, replacing invalid
// sequences with U+FFFD. Throws UsageError when it cannot be read.
std::string readInput(const std::string& path);

// The same for a large input read once: a file is mapped, not copied, unless
// it holds invalid UTF-8 (then a sanitized copy is kept).
class InputText {
public:
    explicit InputText(const std::string& path);
    ~InputText();
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;

    std::string_view text() const { return text_; }
    // Lets the memory of a mapped file go once its text is read for the
    // last time: the text stays readable (the pages come back from the
    // file if they are touched again), it just stops counting as ours.
    void release() const;

private:
    std::string owned_;
    void* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    std::string_view text_;
};

// Writes a whole text and its ending through an OutputFile: to `path`, or to
// standard output when it is empty. Throws UsageError, with the reason, when
// the text cannot be written.
void writeOutput(const std::string& path, std::string_view text, std::string_view ending = {});

// An output written while it is made: standard output for an empty path,
// else a temporary file beside `path` that commit() puts in its place, so
// that a command that fails never leaves a part-written file under the name.
// A path that names a device, a pipe or a link is written directly. The
// text is written from a thread of its own (WriteBehind).
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view text);
    void commit();
    // Where scratch files of the command belong: the folder the output is
    // made in, or the temporary folder when it is written where it is.
    std::filesystem::path scratchFolder() const;
    // Whether the text goes to a file of its own that commit() puts in
    // place, rather than straight to where it is read from.
    bool isReplacement() const { return !temporaryPath_.empty(); }

private:
    // Throws the UsageError for a failed write, `error` its errno.
    [[noreturn]] void failed(int error);

    std::string path_;
    std::string temporaryPath_;
    int descriptor_ = -1;
    std::optional<WriteBehind> writer_;
};

// The commands of the app and the browser side. They run in a program of
// their own, velmora-app-commands beside velmora, which `velmora` hands them
// to: so `velmora convert` and `velmora engine` start without loading GTK
// and WebKit. Listed in the order `velmora --help` shows them.
struct AppCommand {
    const char* name;
    const char* description;
};
inline constexpr AppCommand appCommands[] = {
    { "lists", "Show the filter lists of a catalogue" },
    { "enable", "Switch a filter list on: download, convert, reload" },
    { "disable", "Switch a filter list off and remove its files" },
    { "update", "Refresh every switched-on list of both catalogues" },
    { "extensions", "Show or change which content blockers the browser side uses" },
    { "allow", "Show or change the sites where nothing is blocked, hidden or injected" },
    { "rules", "Set, show or clear your own rules, and whether they may run scripts" },
    { "browse", "Browse with the enabled content blockers" },
};
// The description of an app command by its name.
const char* appCommandDescription(std::string_view name);

// Parses the command line and runs what it chose: CLI11's help and errors,
// an unknown command named, a UsageError as one line; `run` returns the
// exit status of the chosen command (or -1 when it chose none).
int parseAndRun(CLI::App& app, int argc, char** argv, const std::function<int()>& run);

// Each command registers itself on the app and returns the action to run
// after parsing.
using CommandAction = std::function<int()>;
CommandAction addConvertCommand(CLI::App& app);
// lists, enable, disable, update, extensions, allow; the action returns -1 when
// none of them was given.
CommandAction addCatalogueCommands(CLI::App& app);
CommandAction addEngineCommand(CLI::App& app);
CommandAction addBrowseCommand(CLI::App& app);
// rules set|show|clear|trust; the action returns -1 when it was not given.
CommandAction addRulesCommand(CLI::App& app);

} // namespace velmora::cli
