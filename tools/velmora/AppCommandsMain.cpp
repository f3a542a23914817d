// velmora-app-commands: the app's catalogue commands and the browser side,
// run by `velmora lists|enable|disable|update|extensions|rules|browse`.
#include "Commands.h"

// Builds one parser from three command groups, each handing back an action bound to its own
// options. After parsing, `browse` and `rules` are picked by name; the catalogue action takes the
// rest and tells its subcommands apart.
int main(int argc, char** argv)
{
    using namespace velmora::cli;
    CLI::App app { "Velmora: the filter-list catalogues and the browser side", "velmora" };
    app.require_subcommand(1);
    CommandAction catalogue = addCatalogueCommands(app);
    CommandAction browse = addBrowseCommand(app);
    CommandAction rules = addRulesCommand(app);
    return parseAndRun(app, argc, argv, [&] {
        if (app.got_subcommand("browse"))
            return browse();
        if (app.got_subcommand("rules"))
            return rules();
        return catalogue();
    });
}
