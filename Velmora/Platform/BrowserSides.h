#pragma once
// The content-blocker manager of the app and the command line: it feeds
// every browser side the user chose.
//
// velmora browse compiles its filters from WebKitGTK's filter store
// (FilterStoreBlockerManager); GNOME Web compiles files that hold the same
// merged JSON (GnomeWebBlockers). reload(id) reloads the store's extension;
// when the blocker is switched on for GNOME Web it does so through
// reloadGnomeWeb(id): the compiling child also writes what WebKit compiled
// (without the lists it refused) as GNOME Web's file, and once its report
// is in, GNOME Web's key is pointed at it on the main queue. A reload that
// leaves the last good filter in the store leaves GNOME Web's file too. Of
// several GNOME Web reloads of one blocker in flight, only the newest is
// published.
//
// The filter store's reload reports reach this manager's observers.
//
// state(id) reads the side(s) the user chose (chosenBrowserSides): velmora
// browse's preferences, GNOME Web's keys, or both, and then the blocker is
// enabled only when it is enabled in each.
//
// setGnomeWebBlocking() is the app's "Block in GNOME Web": every blocker on
// (or off) for GNOME Web at once; browserToGuide() says whose steps the
// enabling guide shows.

#include "Velmora/Platform/ContentBlockerManager.h"
#include "Velmora/Platform/GnomeWebBlockers.h"

#include <functional>
#include <memory>

namespace velmora {

struct BrowserSides {
    bool velmoraBrowse = true;
    bool gnomeWeb = false;
};

// GNOME Web is chosen when it is installed and a blocker is switched on for
// it; velmora browse when GNOME Web is not chosen or a blocker is switched
// on in its own preferences.
BrowserSides chosenBrowserSides(const AppPaths& paths, bool gnomeWebInstalled);

enum class GuidedBrowser { velmoraBrowse, gnomeWeb };

class BrowserSidesBlockerManager final : public ContentBlockerManager {
public:
    // Opens GNOME Web's side on first use; null when it is not installed.
    using GnomeWebOpener = std::function<std::unique_ptr<GnomeWebBlockers>()>;

    // Without an opener, GnomeWebBlockers::open(paths) is used.
    BrowserSidesBlockerManager(AppPaths paths, std::shared_ptr<FilterStoreBlockerManager> filterStore,
        GnomeWebOpener openGnomeWeb = {});
    ~BrowserSidesBlockerManager() override;

    // Main thread, as FilterStoreBlockerManager's.
    void reload(std::string_view identifier) override;
    void state(std::string_view identifier, StateCallback callback) override;

    // Reloads one blocker in the filter store and rewrites GNOME Web's file
    // and key of it (nothing when it is not switched on for GNOME Web or
    // GNOME Web is not installed).
    void reloadGnomeWeb(std::string_view identifier);

    // Whether GNOME Web is installed and gets Velmora's blockers.
    bool gnomeWebBlocking();
    // Switches every blocker on or off for GNOME Web; switched on, their
    // files are rewritten (reloadGnomeWeb). False when GNOME Web is not
    // installed or the switches cannot be stored.
    bool setGnomeWebBlocking(bool on);
    // GNOME Web when it is chosen and velmora browse is not, or when one of
    // its blockers is off in GNOME Web; velmora browse otherwise.
    GuidedBrowser browserToGuide();

    // Reloads of either side requested and not yet finished (main thread).
    int pendingReloads() const;
    // GNOME Web reloads that left its last good file (the blocker did not
    // compile, or its file could not be written), and why the last one failed.
    int failedGnomeWebWrites() const;
    std::string lastGnomeWebFailure() const;

    FilterStoreBlockerManager& filterStore() { return *m_filterStore; }
    // Main thread; null when GNOME Web is not installed.
    GnomeWebBlockers* gnomeWeb();

private:
    bool gnomeWebWanted(std::string_view identifier);

    AppPaths m_paths;
    std::shared_ptr<FilterStoreBlockerManager> m_filterStore;
    std::shared_ptr<struct GnomeWebSideState> m_gnomeWeb;
    int m_storeObserver = 0;
};

} // namespace velmora
