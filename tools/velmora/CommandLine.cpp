// What both command-line programs share: reading input, writing output, and
// parsing with one style of errors.
#include "Commands.h"

#include "ContentBlockerConverter/Support/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <fstream>
#include <iostream>

namespace velmora::cli {

namespace {

// "cannot read X: no such file", "...: permission denied", "...: it is a folder".
UsageError cannotRead(const std::string& path, int error)
{
    std::string why;
    switch (error) {
    case ENOENT: why = "no such file"; break;
    case EACCES: why = "permission denied"; break;
    case EISDIR: why = "it is a folder"; break;
    default: why = std::strerror(error); break;
    }
    return UsageError("cannot read " + path + ": " + why);
}

} // namespace

std::string readInput(const std::string& path)
{
    FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!file)
        throw cannotRead(path, errno);
    std::string bytes;
    char buffer[1 << 16];
    std::size_t count;
    errno = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, count);
    const int error = std::ferror(file) ? errno : 0;
    if (file != stdin)
        std::fclose(file);
    if (error != 0)
        throw cannotRead(path, error);
    return text::sanitizeUtf8(bytes);
}

void writeOutput(const std::string& path, const std::string& text)
{
    if (path.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(text.data(), static_cast<std::streamsize>(text.size())))
        throw UsageError("cannot write " + path);
}

// CLI11 reports a mistyped command only as a missing one: this names it.
// Walks the command words of `argv` down the tree of subcommands; the first
// word that is no command where one is required is the unknown one.
std::optional<std::string> unknownCommand(CLI::App& app, int argc, char** argv)
{
    CLI::App* current = &app;
    std::string prefix;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.starts_with('-'))
            return std::nullopt;
        const std::vector<CLI::App*> commands = current->get_subcommands([](CLI::App*) { return true; });
        if (commands.empty())
            return std::nullopt;
        CLI::App* next = nullptr;
        std::string names;
        for (CLI::App* command : commands) {
            if (command->check_name(word))
                next = command;
            names.append(names.empty() ? "" : " or ").append(command->get_name());
        }
        if (!next)
            return "unknown " + prefix + "command \"" + word + "\" (expected " + names + ")";
        prefix += next->get_name() + " ";
        current = next;
    }
    return std::nullopt;
}

const char* appCommandDescription(std::string_view name)
{
    for (const AppCommand& command : appCommands) {
        if (name == command.name)
            return command.description;
    }
    return "";
}

int parseAndRun(CLI::App& app, int argc, char** argv, const std::function<int()>& run)
{
    if (auto unknown = unknownCommand(app, argc, argv)) {
        std::cerr << "velmora: " << *unknown << '\n';
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::string message = e.what();
        std::replace(message.begin(), message.end(), '\n', ' ');
        std::cerr << "velmora: " << message << '\n';
        return 2;
    }
    try {
        int status = run();
        return status >= 0 ? status : 2;
    } catch (const UsageError& e) {
        std::cerr << "velmora: " << e.what() << '\n';
        return 2;
    }
}

} // namespace velmora::cli
