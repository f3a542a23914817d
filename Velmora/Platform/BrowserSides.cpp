/*
 * Sends a blocker's reload to the filter store alone or to the store and GNOME Web together, and
 * combines the enabled state of both. reloadGnomeWeb() counts a request in the shared
 * GnomeWebSideState; the store's observer later hands the report to ended(), which takes the count
 * back and then records a failure, removes an outdated file or publishes the new one. State
 * queries and the guide both start from chosenBrowserSides(). The counters have no lock, so
 * requests and reports must stay on the main thread.
 */
#include "Velmora/Platform/BrowserSides.h"

#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Platform/BrowserSettings.h"
#include "Velmora/Platform/MainQueue.h"

#include <glib.h>

#include <algorithm>
#include <map>

namespace velmora {

// Shared with the reloads in flight, so that they outlive the manager.
struct GnomeWebSideState {
    BrowserSidesBlockerManager::GnomeWebOpener open;
    // Tells "not tried yet" from "tried and not installed": a null result is kept, so the opener
    // runs once at most.
    bool opened = false;
    std::unique_ptr<GnomeWebBlockers> blockers; // main thread
    int pending = 0;
    // Only ever grows, and lastFailure keeps its text after a later success.
    int failures = 0;
    std::string lastFailure;
    std::map<std::string, int> inFlight; // reloads asked for GNOME Web's file, per identifier

    GnomeWebBlockers* get()
    {
        if (!opened) {
            opened = true;
            blockers = open();
        }
        return blockers.get();
    }

    // A filter-store reload that was to write GNOME Web's file has ended.
    void ended(const ReloadReport& report)
    {
        --pending;
        // What is left counts the requests still unreported for this blocker. With two in flight,
        // the first report gives 1 and the second 0. Both counters drop before any early return,
        // since superseded and failed reloads were counted as well.
        int newer = --inFlight[report.identifier];
        if (report.superseded)
            return; // the reload that took its place writes the file
        if (!report.saved || !report.gnomeWebFailure.empty()) {
            // A filter that was not saved explains the missing file, so its message goes before
            // that of the file write.
            std::string failure = !report.saved ? report.failure : report.gnomeWebFailure;
            if (failure.empty())
                failure = "the blocker did not compile";
            ++failures;
            lastFailure = failure;
            g_warning("GNOME Web keeps its last %s: %s", report.identifier.c_str(), failure.c_str());
            return;
        }
        GnomeWebBlockers* gnomeWeb = get();
        if (!gnomeWeb)
            return;
        if (newer > 0) {
            // A newer reload of this blocker publishes instead; the next one
            // starts after this, so a file the key does not name is nobody's.
            auto filters = gnomeWeb->contentFilters();
            std::error_code ignored;
            // The file is deleted only when GNOME Web's key does not list its address; a listed
            // one is still in use. The error code keeps a failed removal from throwing.
            if (report.gnomeWebFile && std::ranges::find(filters, GnomeWebBlockers::addressOf(*report.gnomeWebFile)) == filters.end())
                std::filesystem::remove(*report.gnomeWebFile, ignored);
            return;
        }
        gnomeWeb->publish(report.identifier, report.gnomeWebFile);
    }
};

// At least one side is always chosen. With a blocker switched on for GNOME Web and none enabled in
// velmora browse's preferences, only GNOME Web is; without GNOME Web, velmora browse is, even with
// everything disabled there.
BrowserSides chosenBrowserSides(const AppPaths& paths, bool gnomeWebInstalled)
{
    BrowserSides sides;
    sides.gnomeWeb = gnomeWebInstalled && GnomeWebBlockers::anySwitchedOn(paths);
    BrowserSettings browse(paths.browserSettings());
    bool browseUsed = std::ranges::any_of(blockerIdentifiers, [&](std::string_view id) { return browse.isEnabled(id); });
    sides.velmoraBrowse = !sides.gnomeWeb || browseUsed;
    return sides;
}

BrowserSidesBlockerManager::BrowserSidesBlockerManager(AppPaths paths, std::shared_ptr<FilterStoreBlockerManager> filterStore,
    GnomeWebOpener openGnomeWeb)
    : m_paths(std::move(paths))
    , m_filterStore(std::move(filterStore))
    , m_gnomeWeb(std::make_shared<GnomeWebSideState>())
{
    // Captures a copy of m_paths, because the constructor's parameter has already been moved from.
    if (!openGnomeWeb)
        openGnomeWeb = [paths = m_paths] { return GnomeWebBlockers::open(paths); };
    m_gnomeWeb->open = std::move(openGnomeWeb);
    // The filter store's reports are this manager's.
    m_storeObserver = m_filterStore->addReloadObserver([side = m_gnomeWeb, this](const ReloadReport& report) {
        if (report.gnomeWebAsked)
            side->ended(report);
        reportReload(report);
    });
}

BrowserSidesBlockerManager::~BrowserSidesBlockerManager()
{
    m_filterStore->removeReloadObserver(m_storeObserver);
}

GnomeWebBlockers* BrowserSidesBlockerManager::gnomeWeb()
{
    return m_gnomeWeb->get();
}

void BrowserSidesBlockerManager::reload(std::string_view identifier)
{
    if (gnomeWebWanted(identifier))
        reloadGnomeWeb(identifier);
    else
        m_filterStore->reload(identifier);
}

bool BrowserSidesBlockerManager::gnomeWebWanted(std::string_view identifier)
{
    // Reading the switch first keeps GNOME Web's schema unopened for users
    // who never feed it.
    return GnomeWebBlockers::isSwitchedOn(m_paths, identifier) && gnomeWeb();
}

void BrowserSidesBlockerManager::reloadGnomeWeb(std::string_view identifier)
{
    // Checked again although reload() has just done so, because setGnomeWebBlocking() and outside
    // callers come here directly.
    if (!gnomeWebWanted(identifier))
        return;
    // Counted before the store is asked, so that the matching report never finds a count of zero.
    ++m_gnomeWeb->pending;
    ++m_gnomeWeb->inFlight[std::string(identifier)];
    m_filterStore->reloadWithGnomeWebFile(identifier, m_paths.gnomeWeb());
}

void BrowserSidesBlockerManager::state(std::string_view identifier, StateCallback callback)
{
    GnomeWebBlockers* blockers = gnomeWeb();
    BrowserSides sides = chosenBrowserSides(m_paths, blockers != nullptr);
    std::optional<bool> gnomeWebEnabled;
    // sides.gnomeWeb is true only when blockers is not null, so the pointer needs no further
    // check. When the side is not chosen the optional stays empty, which means "no say" and not
    // "disabled".
    if (sides.gnomeWeb)
        gnomeWebEnabled = blockers->isEnabled(identifier);
    if (!sides.velmoraBrowse) {
        // The answer is known here, but it still goes through the global queue instead of calling
        // back inside state().
        runOnGlobalQueue([callback = std::move(callback), gnomeWebEnabled] { callback(gnomeWebEnabled); });
        return;
    }
    m_filterStore->state(identifier, [callback = std::move(callback), gnomeWebEnabled](std::optional<bool> browseEnabled) {
        // With no answer from velmora browse, GNOME Web's stands alone, and it may be empty too.
        // Otherwise an unchosen GNOME Web counts as true: enabled in browse and empty gives true,
        // enabled in browse and off in GNOME Web gives false.
        if (!browseEnabled)
            callback(gnomeWebEnabled);
        else
            callback(*browseEnabled && gnomeWebEnabled.value_or(true));
    });
}

bool BrowserSidesBlockerManager::gnomeWebBlocking()
{
    return gnomeWeb() && GnomeWebBlockers::anySwitchedOn(m_paths);
}

bool BrowserSidesBlockerManager::setGnomeWebBlocking(bool on)
{
    GnomeWebBlockers* blockers = gnomeWeb();
    if (!blockers)
        return false;
    for (std::string_view identifier : blockerIdentifiers) {
        // The switch must be stored before the reload, because reloadGnomeWeb() reads it and does
        // nothing while it is off. Switching off starts no reload.
        if (!blockers->setSwitchedOn(identifier, on))
            return false;
        if (on)
            reloadGnomeWeb(identifier);
    }
    return true;
}

GuidedBrowser BrowserSidesBlockerManager::browserToGuide()
{
    GnomeWebBlockers* blockers = gnomeWeb();
    BrowserSides sides = chosenBrowserSides(m_paths, blockers != nullptr);
    if (!sides.gnomeWeb)
        return GuidedBrowser::velmoraBrowse;
    // When both sides are chosen, GNOME Web is guided first, until all its blockers are enabled;
    // then the guide turns to velmora browse.
    bool gnomeWebOff = std::ranges::any_of(blockerIdentifiers, [&](std::string_view id) { return !blockers->isEnabled(id); });
    return !sides.velmoraBrowse || gnomeWebOff ? GuidedBrowser::gnomeWeb : GuidedBrowser::velmoraBrowse;
}

int BrowserSidesBlockerManager::pendingReloads() const
{
    return m_filterStore->pendingReloads() + m_gnomeWeb->pending;
}

int BrowserSidesBlockerManager::failedGnomeWebWrites() const
{
    return m_gnomeWeb->failures;
}

std::string BrowserSidesBlockerManager::lastGnomeWebFailure() const
{
    return m_gnomeWeb->lastFailure;
}

} // namespace velmora
