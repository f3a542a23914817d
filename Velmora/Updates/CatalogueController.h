#pragma once
// The non-widget half of a catalogue screen (category or regional): its
// catalogue, the table layout it shows, the switch handling and the refresh
// of every switched-on list, and the check of the extensions' states.
//
// One controller per screen, owned by it and created with create(): the
// asynchronous completions hold the controller weakly, so when the screen
// (and with it the controller) is gone, nothing is shown or stored. Every
// member runs on the main thread.

#include "Velmora/Catalogue/CatalogueKind.h"
#include "Velmora/Catalogue/CatalogueStore.h"
#include "Velmora/Catalogue/SafariRuleItem.h"
#include "Velmora/Platform/AppServices.h"
#include "Velmora/Updates/CatalogueScreen.h"
#include "Velmora/Updates/ListRefresher.h"
#include "Velmora/Updates/UpdatePipeline.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

inline constexpr const char* showSafariCheckAlertKey = "kShowSafariCheckAlert";

class CatalogueController : public std::enable_shared_from_this<CatalogueController> {
public:
    static std::shared_ptr<CatalogueController> create(CatalogueKind kind, AppServices& services, CatalogueScreen& screen);

    ~CatalogueController();

    // viewDidLoad: loadRuleLists, read "kShowSafariCheckAlert",
    // checkBlockerStates, installSwitchedOnLists.
    void viewDidLoad();
    void applicationDidBecomeActive();                 // checkBlockerStates
    void refreshClick();                               // updateAllRules
    // Switches the list at this table position off at once, or on once it
    // has been downloaded and converted. Either way the screen is asked to
    // reload the row when the switch has its answer, also when switching on
    // failed and the list stays off.
    void toggleRule(int section, int row);
    void loadRuleLists();
    void saveRuleLists();
    void updateAllRules();
    void showUpdateResult();
    // Lists that show on but have no rules file are not in effect (on the
    // first start: every list the catalogue ships switched on). Stores the
    // catalogue if it never was, refreshes the due lists (these among them)
    // under the busy overlay, switches off those still not in effect and
    // ends as a refresh does (showUpdateResult). Does nothing when every
    // list that shows on is in effect.
    void installSwitchedOnLists();
    // Whether the list's rules file exists.
    bool isInEffect(const SafariRuleItem& item) const;
    void checkBlockerStates();
    void applyBlockerStates(bool allEnabled);

    // Table layout the screen shows (enable section first while showEnableBlocking):
    int numberOfSections() const;
    int numberOfRows(int section) const;
    bool isEnableRow(int section) const;
    const SafariRuleItem* item(int section, int row) const;   // nullptr for the enable row
    // A switched-on list's status line ("Updated 3 hours ago · 51234 rules",
    // "Not downloaded yet"); empty for other rows.
    std::string statusText(int section, int row) const;
    std::string headerTitle(int section) const;               // localized
    double rowHeight(int section) const;                      // enableRowHeight or listRowHeight
    static constexpr double headerHeight = 44.0, footerHeight = 0.1, enableRowHeight = 110.0, listRowHeight = 68.0;
    bool opensGuideOnSelect(int section, int row) const;      // differs between the two kinds
    bool guideIsFullScreen() const;                           // category: true; regional: false
    // The table position of the list with this id, if the catalogue has it.
    std::optional<std::pair<int, int>> positionOf(std::int64_t id) const;

    const Catalogue& ruleLists() const { return m_ruleLists; }
    bool isShowCheckAlert() const { return m_isShowCheckAlert; }
    bool showEnableBlocking() const { return m_showEnableBlocking; }
    long long succeedCount() const { return m_succeedCount; }
    long long errorCount() const { return m_errorCount; }
    // The lists the last refresh could not update, and why.
    const std::vector<ListFailure>& failures() const { return m_failures; }
    // What went wrong in the reloads this screen asked for (reloadProblems,
    // UpdatePipeline.h). Once all of a batch have ended, the screen shows
    // them in one error message.
    const std::vector<std::string>& reloadProblems() const { return m_reloadProblems; }
    // Reloads asked for that have not ended yet.
    int awaitedReloads() const { return m_awaitedReloads; }
    CatalogueKind kind() const { return m_kind; }
    // A refresh or a switch-on is still waiting for its downloads.
    bool isBusy() const { return m_pendingWork > 0; }

    CatalogueController(const CatalogueController&) = delete;
    CatalogueController& operator=(const CatalogueController&) = delete;

private:
    CatalogueController(CatalogueKind kind, AppServices& services, CatalogueScreen& screen);
    int enableOffset() const { return m_showEnableBlocking ? 1 : 0; }
    // A refresh through the shared refresher under the busy overlay; the
    // counters take its result, then `then` runs (if the screen lives).
    void refreshLists(ListRefresher::Scope scope, std::function<void(CatalogueController&)> then);
    void reloadAllBlockers();
    // The row showing this list, where it is now (the enable section may
    // have come or gone since the switch).
    void reloadRowOf(std::int64_t id);
    void reloadEnded(const ReloadReport& report);

    CatalogueKind m_kind;
    AppServices m_services;
    CatalogueScreen& m_screen;
    CatalogueStore m_store;
    UpdatePipeline m_pipeline;
    std::shared_ptr<ListRefresher> m_refresher;
    int m_refresherObserver = 0;
    int m_reloadObserver = 0;
    int m_awaitedReloads = 0;
    std::vector<std::string> m_pendingProblems;
    std::vector<std::string> m_reloadProblems;
    Catalogue m_ruleLists;
    bool m_isShowCheckAlert = false;
    bool m_showEnableBlocking = false;
    long long m_succeedCount = 0;
    long long m_errorCount = 0;
    std::vector<ListFailure> m_failures;
    int m_pendingWork = 0;
};

} // namespace velmora
