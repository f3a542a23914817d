#include "Commands.h"

#include "Velmora/Browser/Window/BrowserApplication.h"
#include "Velmora/Platform/AppPaths.h"

#include <memory>

namespace velmora::cli {

// velmora browse [URL] [--data-dir DIR]: the WebKitGTK browser with the
// enabled content blockers and the advanced-blocking engine.
CommandAction addBrowseCommand(CLI::App& app)
{
    struct Options {
        std::string address;
        std::string dataDir;
    };
    auto options = std::make_shared<Options>();
    CLI::App* browse = app.add_subcommand("browse", appCommandDescription("browse"));
    browse->add_option("url", options->address, "Address to open");
    browse->add_option("--data-dir", options->dataDir, "Keep all data and settings under DIR");
    return [options] {
        AppPaths paths = options->dataDir.empty() ? AppPaths::fromEnvironment() : AppPaths::underFolder(options->dataDir);
        return browser::runBrowser(paths, options->address);
    };
}

} // namespace velmora::cli
