#include "Velmora/Platform/BrowserSides.h"

#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Platform/BrowserSettings.h"
#include "Velmora/Platform/MainQueue.h"

#include <glib.h>

#include <algorithm>
#include <map>

namespace velmora {

// Shared with the merges in flight, so that they outlive the manager.
struct GnomeWebSideState {
    BrowserSidesBlockerManager::GnomeWebOpener open;
    bool opened = false;
    std::unique_ptr<GnomeWebBlockers> blockers; // main thread
    int pending = 0;
    int failures = 0;
    std::string lastFailure;
    std::map<std::string, unsigned long long> generations; // newest reload per identifier

    GnomeWebBlockers* get()
    {
        if (!opened) {
            opened = true;
            blockers = open();
        }
        return blockers.get();
    }
};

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
    FilterStoreBlockerManager::SourcesProvider sources, GnomeWebOpener openGnomeWeb)
    : m_paths(std::move(paths))
    , m_filterStore(std::move(filterStore))
    , m_sources(std::move(sources))
    , m_gnomeWeb(std::make_shared<GnomeWebSideState>())
{
    if (!openGnomeWeb)
        openGnomeWeb = [paths = m_paths] { return GnomeWebBlockers::open(paths); };
    m_gnomeWeb->open = std::move(openGnomeWeb);
    // The filter store's reports are this manager's.
    m_storeObserver = m_filterStore->addReloadObserver([this](const ReloadReport& report) { reportReload(report); });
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
    m_filterStore->reload(identifier);
    reloadGnomeWeb(identifier);
}

void BrowserSidesBlockerManager::reloadGnomeWeb(std::string_view identifier)
{
    // Reading the switch first keeps GNOME Web's schema unopened for users
    // who never feed it.
    if (!GnomeWebBlockers::isSwitchedOn(m_paths, identifier) || !gnomeWeb())
        return;
    std::string name(identifier);
    BlockerSources sources = m_sources ? m_sources(name) : BlockerSources {};
    auto side = m_gnomeWeb;
    ++side->pending;
    unsigned long long generation = ++side->generations[name];
    runOnGlobalQueue([side, paths = m_paths, name, generation, sources = std::move(sources)] {
        MergedBlocker merged = mergeBlocker(sources);
        // The exceptions every blocker shares lift nothing in a blocker whose
        // lists bring no entries: GNOME Web need not compile it.
        std::size_t own = 0;
        for (const SourceSpan& span : merged.spans)
            own += span.shared ? 0 : span.count;
        auto written = std::make_shared<std::expected<std::optional<std::filesystem::path>, std::string>>(
            GnomeWebBlockers::writeBlockerFile(paths, name, merged.json, own > 0 ? merged.entries : 0));
        runOnMainQueue([side, name, generation, written] {
            --side->pending;
            GnomeWebBlockers* blockers = side->get();
            if (!written->has_value()) {
                ++side->failures;
                side->lastFailure = written->error();
                g_warning("GNOME Web keeps its last %s: %s", name.c_str(), written->error().c_str());
                return;
            }
            const std::optional<std::filesystem::path>& file = **written;
            if (side->generations[name] != generation) {
                // A newer reload of this blocker publishes instead. Should it
                // have done so already, this file is nobody's.
                auto filters = blockers->contentFilters();
                std::error_code ignored;
                if (file && std::ranges::find(filters, GnomeWebBlockers::addressOf(*file)) == filters.end()
                    && side->pending == 0)
                    std::filesystem::remove(*file, ignored);
                return;
            }
            blockers->publish(name, file);
        });
    });
}

void BrowserSidesBlockerManager::state(std::string_view identifier, StateCallback callback)
{
    GnomeWebBlockers* blockers = gnomeWeb();
    BrowserSides sides = chosenBrowserSides(m_paths, blockers != nullptr);
    std::optional<bool> gnomeWebEnabled;
    if (sides.gnomeWeb)
        gnomeWebEnabled = blockers->isEnabled(identifier);
    if (!sides.velmoraBrowse) {
        runOnGlobalQueue([callback = std::move(callback), gnomeWebEnabled] { callback(gnomeWebEnabled); });
        return;
    }
    m_filterStore->state(identifier, [callback = std::move(callback), gnomeWebEnabled](std::optional<bool> browseEnabled) {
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
