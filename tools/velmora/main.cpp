#include "Commands.h"

#include "ContentBlockerConverter/Support/Text.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace velmora::cli {

std::string readInput(const std::string& path)
{
    FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!file)
        throw UsageError("cannot read " + path);
    std::string bytes;
    char buffer[1 << 16];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, count);
    bool failed = std::ferror(file);
    if (file != stdin)
        std::fclose(file);
    if (failed)
        throw UsageError("cannot read " + path);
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

} // namespace velmora::cli

int main(int argc, char** argv)
{
    using namespace velmora::cli;
    CLI::App app { "Velmora: converts filter lists into content-blocker JSON", "velmora" };
    app.require_subcommand(1);
    CommandAction convert = addConvertCommand(app);
    CommandAction catalogue = addCatalogueCommands(app);
    CommandAction engine = addEngineCommand(app);
    CommandAction browse = addBrowseCommand(app);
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
        if (app.got_subcommand("convert"))
            return convert();
        if (int status = catalogue(); status >= 0)
            return status;
        if (app.got_subcommand("engine"))
            return engine();
        if (app.got_subcommand("browse"))
            return browse();
    } catch (const UsageError& e) {
        std::cerr << "velmora: " << e.what() << '\n';
        return 2;
    }
    return 2;
}
