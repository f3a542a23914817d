#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <stdexcept>
#include <string>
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
// Writes to `path`, or to standard output when it is empty.
void writeOutput(const std::string& path, const std::string& text);

// Each command registers itself on the app and returns the action to run
// after parsing.
using CommandAction = std::function<int()>;
CommandAction addConvertCommand(CLI::App& app);
// lists, enable, disable, update, extensions; the action returns -1 when
// none of them was given.
CommandAction addCatalogueCommands(CLI::App& app);
CommandAction addEngineCommand(CLI::App& app);
CommandAction addBrowseCommand(CLI::App& app);

} // namespace velmora::cli
