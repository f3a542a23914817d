// The catalogue commands: the app's filter lists without a desktop, on the
// same code as its screens.
//
//   velmora lists [--regional]                 id, on/off, last update, rule count, title, address
//   velmora lists add URL [--title TITLE]      add a list by its address (custom lists)
//   velmora lists remove ID                    remove a list added by address
//   velmora enable ID | velmora disable ID     switch one list
//   velmora update [--due]                     refresh every switched-on list (or the due ones)
//   velmora extensions [list|enable|disable] [ID|--all] [--browser velmora-browse|gnome-web]
//                                              which content blockers a browser side uses
//   velmora extensions export DIR [--browser ...]   each enabled blocker's rules as they are compiled
//   velmora allow [--remove] [HOST...]         the allow list: show it, add or remove sites
//
// Each takes --data-dir DIR (every file under one folder instead of the XDG
// places) and --catalogues DIR (the two catalogue documents from a folder
// instead of the built-in ones). Exit status: 0 done, 1 a list failed or a
// content blocker could not be brought up to date (the message says which
// and why), 2 usage error.

#include "Commands.h"

#include "Velmora/Platform/AllowList.h"
#include "Velmora/Platform/AppServices.h"
#include "Velmora/Platform/AtomicFile.h"
#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Platform/BlockerMerge.h"
#include "Velmora/Platform/BrowserSettings.h"
#include "Velmora/Platform/BrowserSides.h"
#include "Velmora/Platform/MainQueue.h"
#include "Velmora/Support/UserUniqueManager.h"
#include "Velmora/Updates/CatalogueController.h"
#include "Velmora/Updates/ExtensionFeeds.h"
#include "Velmora/Catalogue/CustomListStore.h"
#include "Velmora/Platform/Localization.h"
#include "Velmora/Updates/CustomLists.h"
#include "Velmora/Updates/ListRefresher.h"
#include "Velmora/Updates/ListStatus.h"
#include "Velmora/Updates/RealServices.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <memory>

namespace velmora::cli {
namespace {

// Runs the list, extension and allow-list commands in a terminal, on the controllers and stores
// the app's screens use. The parser fills one shared options object, and the action returned at
// the end picks the run function for the parsed subcommand. Most of these open a Session, which
// builds the services for the chosen data folder, start the work and then pump the main queue
// until it has ended, because the process would otherwise exit with downloads or compilations
// under way. Usage errors are thrown and become exit status 2 in parseAndRun; other outcomes are
// returned as a status.
struct CommonOptions {
    std::string dataDir;
    std::string catalogues;
};

// One object serves all the subcommands, so a field can mean different things: `id` belongs to
// enable, disable and lists remove, and `extension` is an identifier or, for export, the target
// folder. The defaults stand when an option is not given, which makes a bare `velmora extensions`
// list the velmora-browse side.
struct CatalogueOptions {
    CommonOptions common;
    bool regional = false;
    bool due = false;
    std::string address;
    std::string title;
    std::string id;
    std::string extensionsAction = "list";
    std::string extension;
    bool all = false;
    std::vector<std::string> hosts;
    bool remove = false;
    std::string browser = "velmora-browse";
};

// The parser keeps references to these fields and writes them while parsing, so the options object
// has to outlive the call to parse.
void addCommonOptions(CLI::App* command, CommonOptions& options)
{
    command->add_option("--data-dir", options.dataDir, "Keep every file under DIR instead of the XDG places");
    command->add_option("--catalogues", options.catalogues, "Read the two catalogue documents from DIR");
}

// Prints what a catalogue screen would show.
class PrintingScreen final : public CatalogueScreen {
public:
    void showLoading(bool) override { }
    void hideHud(bool) override { }
    // Errors go to standard error and successes to standard output, so a redirected output holds
    // no failure text from here.
    void showError(const std::string& text, bool, double) override { std::cerr << text << '\n'; }
    void showSuccess(const std::string& text, bool, double) override { std::cout << text << '\n'; }
    void reloadRow(int, int) override { }
    void reloadTable() override { }
    // There is nobody to ask here: the question is dropped and its callback is not called, with
    // neither true nor false.
    void presentCheckAlert(std::function<void(bool)>) override { }
    void presentGuide(bool) override { }
    void listUpdated(const SafariRuleItem& item, bool succeeded) override
    {
        // Progress for each list is for someone watching: with output going to a pipe or a file,
        // only the messages and the closing summary are written. The flush at the end of each line
        // shows it while later lists are still being fetched.
        if (isatty(STDOUT_FILENO))
            std::cout << (succeeded ? "  updated  " : "  failed   ") << item.id << "  " << item.title << std::endl;
    }
};

// What a command needs for one run. The order of the members matters: `services` is built from
// `paths`, so `paths` must stay declared before it. Commands check their arguments before making a
// Session where they can, since making one already creates the files folder.
struct Session {
    explicit Session(const CommonOptions& options)
        : paths(options.dataDir.empty() ? AppPaths::fromEnvironment() : AppPaths::underFolder(options.dataDir))
        , services(realAppServices(paths,
              options.catalogues.empty() ? std::nullopt : std::optional<std::filesystem::path>(options.catalogues)))
    {
        // An empty option means the built-in catalogues; a path that is given must be an existing
        // folder, so a mistyped one ends the command here and not in a later read.
        if (!options.catalogues.empty() && !std::filesystem::is_directory(options.catalogues))
            throw UsageError("--catalogues: no such folder: " + options.catalogues);
        createFilesDirectory(paths);
    }

    // Makes a controller that reports to this session's screen and loads its lists before handing
    // it out, so callers can look up positions and items at once.
    std::shared_ptr<CatalogueController> controller(CatalogueKind kind)
    {
        auto made = CatalogueController::create(kind, services, screen);
        made->loadRuleLists();
        return made;
    }

    // Lets the downloads, conversions and filter compilations finish.
    void finish(const std::shared_ptr<CatalogueController>& controller)
    {
        // Two waits in this order: the controller's own work first, then the blocker reloads still
        // pending, which that work can add to. Without a controller the first condition holds at
        // once and only the reloads are waited for. Both waits have a time limit, so the call can
        // return with work unfinished.
        runMainQueueUntil([&] { return !controller || !controller->isBusy(); }, std::chrono::hours(24));
        if (auto* sides = browserSides())
            runMainQueueUntil([&] { return sides->pendingReloads() == 0; }, std::chrono::hours(1));
    }

    // Null when the services were built with another kind of blocker manager; finish() then skips
    // the wait for reloads, and the GNOME Web commands give a usage error.
    BrowserSidesBlockerManager* browserSides()
    {
        return dynamic_cast<BrowserSidesBlockerManager*>(&services.contentBlockerManager());
    }

    AppPaths paths;
    AppServices services;
    PrintingScreen screen;
};

// Takes the whole text as one decimal number or throws.
std::int64_t parseId(const std::string& text)
{
    std::int64_t id = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // from_chars stops at the first character that does not fit, so the end has to be compared
    // too: "12a" parses as 12 with `end` at the "a" and is refused. A number too large for 64 bits
    // sets `error`. A leading minus is accepted here, and such an id then simply has to match a
    // list.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw UsageError("not a list id: " + text);
    return id;
}

// A list's place in its catalogue, together with the controller that place is valid for. The
// shared pointer keeps that controller alive after findList returns.
struct Found {
    std::shared_ptr<CatalogueController> controller;
    int section = 0, row = 0;
};

// Loads one catalogue after the other and stops at the first that has the id, so a match in an
// earlier kind spares loading the later ones. The controller of a kind without a match is let go
// before the next is made.
Found findList(Session& session, std::int64_t id)
{
    for (CatalogueKind kind : catalogueKinds) {
        auto controller = session.controller(kind);
        if (auto position = controller->positionOf(id))
            return { controller, position->first, position->second };
    }
    throw UsageError("no list with id " + std::to_string(id));
}

// Writes one line of six fields separated by tabs, for scripts as well as readers; a list whose
// rule count is not known gets "-" so that the later fields keep their places.
void printList(const Session& session, const SafariRuleItem& item)
{
    // The built-in list is tested first: it cannot be switched, so its `open` value is not shown
    // as on or off.
    const char* state = item.id == builtInListId ? "built-in" : item.open ? "on" : "off";
    ListStatus status = listStatus(session.paths, item.id);
    std::cout << item.id << '\t' << state << '\t' << updatedStamp(status) << '\t'
              << (status.rules ? std::to_string(*status.rules) : "-") << '\t' << item.title << '\t' << item.url << '\n';
}

int runLists(const CatalogueOptions& options)
{
    Session session(options.common);
    CatalogueKind kind = options.regional ? CatalogueKind::regional : CatalogueKind::category;
    // Listing reads the store directly and makes no controller, so no refresh or switch is started
    // and there is nothing to wait for before returning.
    CatalogueStore store(kind, session.services.userDefaults(), session.services.bundle());
    for (const SafariRuleList& group : store.load().catalogue) {
        for (const SafariRuleItem& item : group.list)
            printList(session, item);
    }
    // The lists added by address come after the category catalogue's.
    if (!options.regional) {
        for (const SafariRuleItem& item : CustomListStore(session.services.userDefaults()).lists())
            printList(session, item);
    }
    return 0;
}

int runListsAdd(const CatalogueOptions& options)
{
    // Checked before the Session exists, so a refused address ends as a usage error without
    // creating any folder.
    if (auto address = CustomLists::checkAddress(options.address); !address)
        throw UsageError(address.error());
    Session session(options.common);
    // Empty until the callback has run. After that it holds either the added list or an error,
    // which is why there are two tests below: `!added` means the wait ran out, `!*added` that
    // adding failed.
    std::optional<CustomLists::Added> added;
    CustomLists(session.services).add(options.address, options.title, [&](CustomLists::Added result) { added = std::move(result); });
    runMainQueueUntil([&] { return added.has_value(); }, std::chrono::hours(1));
    if (!added || !*added) {
        std::cerr << localized("label_custom_list_not_added") << ' ' << (added ? added->error() : "no answer") << '\n';
        return 1;
    }
    // The list is stored by now, but the blocker reloads it set off may still be pending; leaving
    // before they end would cut them short.
    session.finish(nullptr);
    std::cout << "Added list " << (*added)->id << " (" << (*added)->title << ").\n";
    return 0;
}

int runListsRemove(const CatalogueOptions& options)
{
    std::int64_t id = parseId(options.id);
    Session session(options.common);
    // Only lists added by address can be removed this way, so the id of a catalogue list ends here
    // as a usage error with status 2.
    if (!CustomLists(session.services).remove(id))
        throw UsageError("no list added by address has id " + options.id);
    session.finish(nullptr);
    std::cout << "Removed list " << id << ".\n";
    return 0;
}

// Switches through the controller's toggle, which has no target state: the function first works
// out whether zero, one or two toggles lead to `on`.
int runSwitch(const CatalogueOptions& options, bool on)
{
    Session session(options.common);
    std::int64_t id = parseId(options.id);
    Found found = findList(session, id);
    const SafariRuleItem* item = found.controller->item(found.section, found.row);
    if (item->id == builtInListId)
        throw UsageError("list " + options.id + " is built in and cannot be switched");
    // A list the catalogue ships switched on shows on before it was ever
    // downloaded (the app installs those at its first start): enabling it
    // installs it now instead of leaving it without rules.
    bool notInstalled = item->open && !found.controller->isInEffect(*item);
    // Stops here when there is nothing to do. Take `enable` on a list that is open: if it is in
    // effect, `notInstalled` is false and the message is printed; if it is not, the code goes on
    // and toggles twice, open to off and off to open. `disable` on an open list, or `enable` on a
    // closed one, goes on to a single toggle.
    if (item->open == on && !(on && notInstalled)) {
        std::cout << "List " << id << " (" << item->title << ") is already " << (on ? "on" : "off") << ".\n";
        return 0;
    }
    if (item->open == on)
        found.controller->toggleRule(found.section, found.row); // off at once, and on again below
    found.controller->toggleRule(found.section, found.row);
    session.finish(found.controller);
    // Looked up again after the work has ended, because a failed installation can leave the switch
    // where it was. The state printed and the exit status must come from the catalogue as it is
    // now, not from the pointer taken before the toggles.
    item = found.controller->item(found.section, found.row);
    if (item->open != on)
        return 1; // the screen printed why
    std::cout << "List " << id << " (" << item->title << ") is " << (on ? "on" : "off") << ".\n";
    // The switch itself can succeed while bringing a content blocker up to date fails; that still
    // gives status 1, so scripts notice that the rules in use may not match the switch.
    return found.controller->reloadProblems().empty() ? 0 : 1; // the screen printed what went wrong
}

// The due lists only, as the app's hourly refresh and the user timer do.
int runDueUpdate(Session& session)
{
    auto refresher = ListRefresher::shared(session.services);
    std::optional<ListRefresher::Result> result;
    refresher->refresh(ListRefresher::Scope::due,
        [&](const SafariRuleItem& item, bool succeeded) { session.screen.listUpdated(item, succeeded); },
        [&](const ListRefresher::Result& done) { result = done; });
    // The refresher answers through the main queue, so `result` stays empty until the queue is run
    // here. If it is still empty when the wait ends, the command counts as failed.
    runMainQueueUntil([&] { return result.has_value(); }, std::chrono::hours(24));
    if (!result)
        return 1;
    UpdateResultMessage message = updateResultMessage(result->succeeded, result->failed);
    if (message.kind == UpdateResultMessage::Kind::none)
        std::cout << "No list is due.\n";
    else
        (message.kind == UpdateResultMessage::Kind::error ? std::cerr : std::cout) << message.text << '\n';
    // The blockers are rebuilt once for the whole batch, and only if some list has new text. With
    // 3 updated and 1 failed they are reloaded for the 3, and the command still returns 1 for the
    // failed one.
    if (result->succeeded > 0) {
        UpdatePipeline(session.services).reloadAllBlockers();
        session.finish(nullptr);
    }
    return result->failed > 0 ? 1 : 0;
}

int runUpdate(const CatalogueOptions& options)
{
    Session session(options.common);
    // The due refresh goes its own way before the check below, so it does not depend on a
    // catalogue having been saved.
    if (options.due)
        return runDueUpdate(session);
    bool stored = false;
    // A catalogue has data under its key only once it has been saved, so one key present in either
    // kind is enough to go on. With neither, there is nothing to refresh, and that counts as
    // success.
    for (CatalogueKind kind : catalogueKinds)
        stored = stored || session.services.userDefaults().data(userDefaultsKey(kind)).has_value();
    if (!stored) {
        std::cout << "No list has been switched yet; switch one on with \"velmora enable ID\".\n";
        return 0;
    }
    auto controller = session.controller(CatalogueKind::category);
    // Starts the same refresh as the button on the screen and returns before it is done; the error
    // count and the reload problems below mean something only after finish().
    controller->refreshClick();
    session.finish(controller);
    return controller->errorCount() > 0 || !controller->reloadProblems().empty() ? 1 : 0;
}

// Turns what the user typed into a full identifier. Both the full form and the part after the
// common prefix match, so `general` and the prefix followed by `general` name the same blocker.
// The match is exact, including upper and lower case.
std::string extensionIdentifier(const std::string& name)
{
    for (std::string_view identifier : blockerIdentifiers) {
        if (name == identifier || std::string(blockerIdentifierPrefix) + name == identifier)
            return std::string(identifier);
    }
    throw UsageError("no extension " + name);
}

constexpr const char* flatpakNote = "GNOME Web from Flatpak (~/.var/app/org.gnome.Epiphany) cannot read files "
                                    "outside its sandbox, so it does not get these lists; the epiphany-browser package does.";

// `extensions ... --browser gnome-web`: GNOME Web's switches, files and key.
int runGnomeWebExtensions(const CatalogueOptions& options, const std::vector<std::string>& identifiers, bool enable)
{
    // Looked up first because both outcomes use it: without an installed package the note explains
    // why the Flatpak does not count, and with both present it is a warning while the command goes
    // on with the package.
    bool flatpak = GnomeWebBlockers::flatpakDataFolder().has_value();
    if (!GnomeWebBlockers::isInstalled()) {
        std::string message = "GNOME Web is not installed here (no org.gnome.Epiphany settings schema): install the epiphany-browser package";
        throw UsageError(flatpak ? message + ". " + flatpakNote : message);
    }
    if (flatpak)
        std::cerr << flatpakNote << '\n';
    Session session(options.common);
    BrowserSidesBlockerManager* sides = session.browserSides();
    // Null if there is no manager for the browser sides or if it has no GNOME Web side; either way
    // the command stops before any switch is written.
    GnomeWebBlockers* gnomeWeb = sides ? sides->gnomeWeb() : nullptr;
    if (!gnomeWeb)
        throw UsageError("GNOME Web's settings cannot be opened");
    if (options.extensionsAction == "list") {
        for (std::string_view identifier : blockerIdentifiers)
            std::cout << identifier << '\t' << (gnomeWeb->isEnabled(identifier) ? "enabled" : "disabled") << '\n';
        return 0;
    }
    // Switches are written one by one, so a write that fails leaves the earlier ones changed. Only
    // switching on asks for a reload of that blocker; switching off needs no new filter and is
    // left to the sync() after the loop.
    for (const std::string& identifier : identifiers) {
        if (!gnomeWeb->setSwitchedOn(identifier, enable))
            throw UsageError("cannot write " + session.paths.browserSettings().string());
        if (enable)
            sides->reloadGnomeWeb(identifier);
    }
    // The reloads must have ended before sync(), so that it works from their results. It runs once
    // for the whole set of identifiers, and the failure count is read after it.
    session.finish(nullptr);
    gnomeWeb->sync();
    if (sides->failedGnomeWebWrites() > 0) {
        std::cerr << "GNOME Web keeps its last content filters: " << sides->lastGnomeWebFailure() << '\n';
        return 1;
    }
    // Switching off the last blocker gets its own message. If others are still on, or after
    // enabling, the filter addresses now in GNOME Web's settings are printed instead.
    if (!enable && !GnomeWebBlockers::anySwitchedOn(session.paths)) {
        std::cout << "GNOME Web's content filters are back as they were.\n";
        return 0;
    }
    std::vector<std::string> filters = gnomeWeb->contentFilters();
    std::cout << "GNOME Web's content filters:" << (filters.empty() ? " none" : "") << '\n';
    for (const std::string& address : filters)
        std::cout << "  " << address << '\n';
    return 0;
}

// `extensions export DIR`: every blocker the browser side enables, merged
// and in the form it is compiled in, as DIR/<identifier>.json (for another
// WebKit browser, or to see what is compiled). A blocker without entries
// has no file: WebKit refuses an empty list.
int runExportExtensions(const CatalogueOptions& options)
{
    // The folder arrives in the field that holds the identifier for the other actions, because
    // both are the second word after `extensions`.
    if (options.extension.empty())
        throw UsageError("extensions export: name the folder to write to");
    std::filesystem::path folder = options.extension;
    std::error_code error;
    // The error is not acted on by itself: what counts is whether the folder is there afterwards.
    // If the path names a regular file, the test below fails and the reason is added to the
    // message when there is one.
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder))
        throw UsageError("extensions export: cannot make the folder " + folder.string() + (error ? ": " + error.message() : ""));
    Session session(options.common);
    BrowserSettings settings(session.paths.browserSettings());
    bool gnomeWeb = options.browser == "gnome-web";
    int written = 0;
    for (std::string_view identifier : blockerIdentifiers) {
        // Each browser side has its own switches, so the same blocker can be exported for one and
        // skipped for the other. The GNOME Web switch is read from the data folder, without asking
        // whether GNOME Web is installed.
        bool enabled = gnomeWeb ? GnomeWebBlockers::isSwitchedOn(session.paths, identifier) : settings.isEnabled(identifier);
        if (!enabled)
            continue;
        MergedBlocker merged = mergeBlocker(blockerSources(identifier, session.paths, session.services.userDefaults(), session.services.bundle()));
        // Problems with a source are reported and the export goes on with what could be merged;
        // they do not change the exit status.
        for (const std::string& problem : merged.problems)
            std::cerr << identifier << ": " << problem << '\n';
        // The exceptions every blocker ends with block nothing on their own.
        std::size_t fromLists = 0;
        // Shared spans count as nothing. Spans of 120 and 30 entries plus a shared one of 5 give
        // 150, and a file is written; the shared 5 alone give 0, and the blocker is skipped
        // although its merged list is not empty.
        for (const SourceSpan& span : merged.spans)
            fromLists += span.shared ? 0 : span.count;
        if (fromLists == 0) {
            std::cout << identifier << ": no entries, no file\n";
            continue;
        }
        std::filesystem::path file = folder / (std::string(identifier) + ".json");
        std::string why;
        // The first file that cannot be written ends the export; the files already written stay in
        // the folder.
        if (!writeFileAtomically(file, merged.json, &why)) {
            std::cerr << "cannot write " << file.string() << ": " << why << '\n';
            return 2;
        }
        std::cout << file.string() << '\t' << merged.entries << " entries\n";
        ++written;
    }
    if (written == 0)
        std::cout << "No enabled content blocker has entries.\n";
    return 0;
}

int runExtensions(const CatalogueOptions& options)
{
    // Export leaves before the checks below, which would take its folder for an extension
    // identifier.
    if (options.extensionsAction == "export")
        return runExportExtensions(options);
    // The velmora-browse switches need only the settings file, so no Session and no services are
    // set up for them; the GNOME Web and export functions make their own.
    AppPaths paths = options.common.dataDir.empty() ? AppPaths::fromEnvironment() : AppPaths::underFolder(options.common.dataDir);
    BrowserSettings settings(paths.browserSettings());
    if (options.extensionsAction == "list" && options.browser == "gnome-web")
        return runGnomeWebExtensions(options, {}, false);
    if (options.extensionsAction == "list") {
        for (std::string_view identifier : blockerIdentifiers)
            std::cout << identifier << '\t' << (settings.isEnabled(identifier) ? "enabled" : "disabled") << '\n';
        return 0;
    }
    // Anything but "enable" gives false, so the next test must make sure that the action really is
    // "disable" before the value is used to switch blockers off.
    bool enable = options.extensionsAction == "enable";
    if (!enable && options.extensionsAction != "disable")
        throw UsageError("extensions: expected list, enable or disable, not " + options.extensionsAction);
    // Exactly one of the two must be given. With neither, both sides are false and equal; with
    // both, they are true and equal; each case is refused. Only an identifier alone or --all alone
    // makes them differ.
    if (options.all == !options.extension.empty())
        throw UsageError("extensions " + options.extensionsAction + ": give an extension or --all");
    std::vector<std::string> identifiers;
    if (options.all)
        identifiers.assign(blockerIdentifiers.begin(), blockerIdentifiers.end());
    else
        identifiers.push_back(extensionIdentifier(options.extension));
    if (options.browser == "gnome-web")
        return runGnomeWebExtensions(options, identifiers, enable);
    // For velmora-browse only the switch is stored: nothing is compiled here and there is nothing
    // to wait for.
    for (const std::string& identifier : identifiers) {
        if (!settings.setEnabled(identifier, enable))
            throw UsageError("cannot write " + paths.browserSettings().string());
    }
    return 0;
}

int runAllow(const CatalogueOptions& options)
{
    if (options.remove && options.hosts.empty())
        throw UsageError("allow --remove: name the hosts to remove");
    // All hosts are normalized before the list is opened, so one bad name in the command refuses
    // the whole command and leaves the allow list as it was.
    std::vector<std::string> hosts;
    for (const std::string& text : options.hosts) {
        auto host = AllowList::normalizeHost(text);
        if (!host)
            throw UsageError(host.error());
        hosts.push_back(std::move(*host));
    }
    Session session(options.common);
    AllowList list(session.services.userDefaults());
    if (hosts.empty()) {
        for (const std::string& host : list.hosts())
            std::cout << host << '\n';
        return 0;
    }
    // Both calls return the hosts they really changed, which the loop below compares with what was
    // asked. Adding a.example and b.example when a.example is already there returns only
    // b.example, so the first is reported as already listed and the second as added.
    std::vector<std::string> changed = options.remove ? list.remove(hosts) : list.add(hosts);
    for (const std::string& host : hosts) {
        bool didChange = std::ranges::find(changed, host) != changed.end();
        if (options.remove)
            std::cout << (didChange ? "Blocking is back on " : "Not on the allow list: ") << host << '\n';
        else
            std::cout << (didChange ? "Nothing is blocked on " : "Already on the allow list: ") << host << '\n';
    }
    // The blockers have to be compiled again for a change to take effect. A command that changed
    // nothing skips that and returns at once.
    if (!changed.empty()) {
        UpdatePipeline(session.services).reloadAllBlockers();
        session.finish(nullptr);
    }
    return 0;
}

} // namespace

// Registers the subcommands and returns the action to run after parsing. The options sit in a
// shared pointer held by the returned action, so the references the parser writes through stay
// valid after this function returns. `app` owns the subcommands captured by pointer, so it must
// outlive the action.
CommandAction addCatalogueCommands(CLI::App& app)
{
    auto options = std::make_shared<CatalogueOptions>();
    CLI::App* lists = app.add_subcommand("lists", appCommandDescription("lists"));
    lists->add_flag("--regional", options->regional, "The regional catalogue instead of the category one");
    CLI::App* listsAdd = lists->add_subcommand("add", "Add a filter list by its address (http or https)");
    listsAdd->add_option("URL", options->address, "The list's address")->required();
    listsAdd->add_option("--title", options->title, "The list's name (else its \"! Title:\" line, else the address's host)");
    CLI::App* listsRemove = lists->add_subcommand("remove", "Remove a filter list added by address");
    listsRemove->add_option("ID", options->id, "The list's id")->required();
    CLI::App* enable = app.add_subcommand("enable", appCommandDescription("enable"));
    enable->add_option("ID", options->id, "The list's id")->required();
    CLI::App* disable = app.add_subcommand("disable", appCommandDescription("disable"));
    disable->add_option("ID", options->id, "The list's id")->required();
    CLI::App* update = app.add_subcommand("update", appCommandDescription("update"));
    update->add_flag("--due", options->due, "Only the lists whose text has expired (the list's \"! Expires:\" period, 4 days without one)");
    CLI::App* extensions = app.add_subcommand("extensions", appCommandDescription("extensions"));
    // Not required, so without a word the action stays at its default, "list". The check refuses
    // other words during parsing, before runExtensions sees them.
    extensions->add_option("ACTION", options->extensionsAction, "list, enable, disable or export")->check(CLI::IsMember({ "list", "enable", "disable", "export" }));
    extensions->add_option("ID", options->extension, "An extension identifier, or its last part (general, trackers, ...); for export, the folder");
    extensions->add_flag("--all", options->all, "Every extension");
    extensions->add_option("--browser", options->browser, "The browser side: velmora-browse (the default) or gnome-web")
        ->check(CLI::IsMember({ "velmora-browse", "gnome-web" }));
    CLI::App* allow = app.add_subcommand("allow", appCommandDescription("allow"));
    allow->add_option("HOST", options->hosts, "Sites (host names or addresses) to add, or with --remove to remove");
    allow->add_flag("--remove", options->remove, "Remove the hosts from the allow list");
    // `lists` and its two subcommands get the same fields, so --data-dir works before or after
    // `add`: both places write to the same string.
    for (CLI::App* command : { lists, listsAdd, listsRemove, enable, disable, update, extensions, allow })
        addCommonOptions(command, options->common);

    return [&app, options, lists, listsAdd, listsRemove, enable, disable, update, extensions, allow]() -> int {
        std::setlocale(LC_ALL, "");
        // The nested commands are asked first: `velmora lists add URL` marks both `lists` and
        // `add` as parsed, so testing `lists` first would print the lists instead of adding one.
        if (listsAdd->parsed())
            return runListsAdd(*options);
        if (listsRemove->parsed())
            return runListsRemove(*options);
        if (lists->parsed())
            return runLists(*options);
        if (enable->parsed())
            return runSwitch(*options, true);
        if (disable->parsed())
            return runSwitch(*options, false);
        if (update->parsed())
            return runUpdate(*options);
        if (extensions->parsed())
            return runExtensions(*options);
        if (allow->parsed())
            return runAllow(*options);
        (void)app;
        // parseAndRun turns a negative status into exit status 2.
        return -1; // not one of these commands
    };
}

} // namespace velmora::cli
