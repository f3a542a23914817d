// The user's own rules from the command line, on the same code as the app's
// screen (UserRules):
//
//   velmora rules set FILE|-      store FILE (or standard input) as your rules
//   velmora rules show            print them
//   velmora rules clear           remove them
//   velmora rules trust [on|off]  whether they may run scripts and
//                                 trusted-only scriptlets (off by default)
//
// set and trust convert the rules into the `custom` content blocker and
// print, on standard error, each rule that failed with its line and reason.
// Each takes --data-dir DIR. Exit status: 0 done, 1 not stored, 2 usage error.

#include "Commands.h"

#include "Velmora/Platform/AppServices.h"
#include "Velmora/Platform/BrowserSides.h"
#include "Velmora/Platform/MainQueue.h"
#include "Velmora/Updates/UserRules.h"
#include "Velmora/Updates/RealServices.h"

#include <clocale>
#include <iostream>
#include <memory>

namespace velmora::cli {
namespace {

struct RulesOptions {
    std::string dataDir;
    std::string file;
    std::string trust;
};

// Prints what the conversion said; 0 when stored, else 1.
int report(const UserRules::Outcome& outcome)
{
    for (const UserRules::Failure& failure : outcome.failures)
        std::cerr << "line " << failure.line << ": " << failure.rule << ": " << failure.reason << '\n';
    if (!outcome.stored) {
        std::cerr << "velmora: your rules could not be stored\n";
        return 1;
    }
    std::cout << outcome.rulesCount << (outcome.rulesCount == 1 ? " rule" : " rules") << " in effect, " << outcome.errorsCount
              << (outcome.errorsCount == 1 ? " rule" : " rules") << " failed.\n";
    return 0;
}

// Lets the reload of the custom blocker finish before the program ends.
void finishReloads(const AppServices& services)
{
    if (auto* sides = dynamic_cast<BrowserSidesBlockerManager*>(&services.contentBlockerManager()))
        runMainQueueUntil([&] { return sides->pendingReloads() == 0; }, std::chrono::hours(1));
}

} // namespace

CommandAction addRulesCommand(CLI::App& app)
{
    auto options = std::make_shared<RulesOptions>();
    CLI::App* rules = app.add_subcommand("rules", appCommandDescription("rules"));
    rules->require_subcommand(1);
    rules->add_option("--data-dir", options->dataDir, "Keep every file under DIR instead of the XDG places");
    CLI::App* set = rules->add_subcommand("set", "Store a file (or - for standard input) as your rules");
    set->add_option("FILE", options->file, "Your rules, one a line")->required();
    CLI::App* show = rules->add_subcommand("show", "Print your rules");
    CLI::App* clear = rules->add_subcommand("clear", "Remove your rules");
    CLI::App* trust = rules->add_subcommand("trust", "Show or change whether your rules may run scripts");
    trust->add_option("STATE", options->trust, "on or off")->check(CLI::IsMember({ "on", "off" }));
    for (CLI::App* command : { set, show, clear, trust })
        command->add_option("--data-dir", options->dataDir, "Keep every file under DIR instead of the XDG places");

    return [options, rules, set, show, clear, trust]() -> int {
        if (!rules->parsed())
            return -1;
        std::setlocale(LC_ALL, "");
        AppPaths paths = options->dataDir.empty() ? AppPaths::fromEnvironment() : AppPaths::underFolder(options->dataDir);
        AppServices services = realAppServices(paths);
        UserRules userRules(services);
        int status = 0;
        if (set->parsed()) {
            const std::string text = readInput(options->file);
            status = report(userRules.save(text));
        } else if (show->parsed()) {
            writeOutput("", userRules.text());
        } else if (clear->parsed()) {
            if (!userRules.clear()) {
                std::cerr << "velmora: your rules could not be removed\n";
                status = 1;
            }
        } else if (trust->parsed()) {
            if (options->trust.empty()) {
                std::cout << (userRules.trusted() ? "on" : "off") << '\n';
                return 0;
            }
            status = report(userRules.setTrusted(options->trust == "on"));
        }
        finishReloads(services);
        return status;
    };
}

} // namespace velmora::cli
