/*
 * Keeps one screen's copy of the catalogue and turns taps, refreshes and replies from the blocker
 * extensions into changes to that copy, to the stored catalogue and to what the screen shows. Work
 * that takes time goes to the pipeline (one list) or the shared refresher (many lists), and the
 * completions come back through weak pointers. Three counters tie this together: m_pendingWork for
 * downloads, m_awaitedReloads for reload reports, and the enable offset that moves the sections by
 * one while the enable row shows. Groups are indexed from 0 in m_ruleLists, while the screen
 * speaks in sections, so each crossing between the two applies the offset. The catalogue must be
 * loaded before a list can be switched, and it is saved after a flag changes.
 */
#include "Velmora/Updates/CatalogueController.h"

#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Platform/Localization.h"
#include "Velmora/Platform/MainQueue.h"
#include "Velmora/Updates/ExtensionFeeds.h"
#include "Velmora/Updates/ListStatus.h"

#include <algorithm>
#include <atomic>

namespace velmora {

std::shared_ptr<CatalogueController> CatalogueController::create(CatalogueKind kind, AppServices& services, CatalogueScreen& screen)
{
    // The constructor is private, which rules out make_shared. The observers are added here and
    // not in the constructor because a weak pointer to the controller exists only once a
    // shared_ptr owns it.
    std::shared_ptr<CatalogueController> made(new CatalogueController(kind, services, screen));
    // A list refreshed by anyone (the other screen, the hourly refresh)
    // shows its new state in this screen's row too.
    std::weak_ptr<CatalogueController> weak = made;
    // The refresher is shared, so lists of the other catalogue are reported here too. positionOf
    // finds no place for those, and the screen is left alone.
    made->m_refresherObserver = made->m_refresher->addObserver([weak](const SafariRuleItem& item, bool) {
        if (auto self = weak.lock()) {
            if (auto position = self->positionOf(item.id))
                self->m_screen.listStatusChanged(position->first, position->second);
        }
    });
    made->m_reloadObserver = made->m_services.contentBlockerManager().addReloadObserver([weak](const ReloadReport& report) {
        if (auto self = weak.lock())
            self->reloadEnded(report);
    });
    return made;
}

CatalogueController::CatalogueController(CatalogueKind kind, AppServices& services, CatalogueScreen& screen)
    : m_kind(kind)
    , m_services(services)
    , m_screen(screen)
    , m_store(kind, m_services.userDefaults(), m_services.bundle())
    , m_pipeline(m_services)
    , m_refresher(ListRefresher::shared(m_services))
{
}

CatalogueController::~CatalogueController()
{
    // Zero is the initial value and means that no observer was added. The shared refresher and the
    // manager can outlive this controller, so its observers must be taken out here.
    if (m_refresherObserver)
        m_refresher->removeObserver(m_refresherObserver);
    if (m_reloadObserver)
        m_services.contentBlockerManager().removeReloadObserver(m_reloadObserver);
}

void CatalogueController::viewDidLoad()
{
    // The order matters: the install step walks the lists loaded here, and the state check decides
    // between the alert and the enable row by the flag read in between.
    loadRuleLists();
    m_isShowCheckAlert = m_services.userDefaults().boolean(showSafariCheckAlertKey).value_or(false);
    checkBlockerStates();
    installSwitchedOnLists();
}

void CatalogueController::applicationDidBecomeActive()
{
    checkBlockerStates();
}

void CatalogueController::refreshClick()
{
    updateAllRules();
}

// --- Catalogue ---

void CatalogueController::loadRuleLists()
{
    CatalogueStore::Loaded loaded = m_store.load();
    // The loaded groups are added behind those already held; nothing is cleared first.
    m_ruleLists.insert(m_ruleLists.end(), loaded.catalogue.begin(), loaded.catalogue.end());
    m_screen.reloadTable();
    if (loaded.mustSave)
        saveRuleLists();
}

void CatalogueController::saveRuleLists()
{
    m_store.save(m_ruleLists);
}

// --- Switching one list ---

void CatalogueController::toggleRule(int section, int row)
{
    // With the enable row showing, section 1 is group 0 and section 0 becomes group -1, which the
    // range check turns away. Without it, section and group are the same number.
    int group = section - enableOffset();
    if (group < 0 || group >= static_cast<int>(m_ruleLists.size()) || row < 0
        || row >= static_cast<int>(m_ruleLists[group].list.size()))
        return;
    SafariRuleItem& item = m_ruleLists[group].list[row];

    // Switching off finishes within this call, with no overlay and no pending work. The item is a
    // reference into m_ruleLists, so the save below writes the cleared flag.
    if (item.open) {
        item.open = false;
        m_screen.reloadRow(section, row);
        saveRuleLists();
        m_refresher->cancelList(item.id);
        UpdatePipeline::removeListFiles(m_services.paths(), item.id);
    } else {
        m_screen.showLoading(false);
        ++m_pendingWork;
        std::weak_ptr<CatalogueController> weak = weak_from_this();
        // The completions run after this call has returned, when the reference may no longer hold,
        // so they work from a copy of the item.
        SafariRuleItem copy = item;
        m_pipeline.downloadRule(copy, [weak, group, row, copy](StepResult textFile) {
            auto self = weak.lock();
            if (!self)
                return;
            // The flag was never set on the way here, so a failure has nothing to undo. The row is
            // reloaded only to put its switch back to off.
            if (!textFile) {
                --self->m_pendingWork;
                self->m_screen.hideHud(true);
                self->reloadRowOf(copy.id);
                self->m_screen.showError(localized("label_down_rule_url_error") + "\n" + textFile.error().text(), false, namedFailureDelay);
                return;
            }
            // m_pendingWork stays raised across both steps. It drops once, either at a failed
            // download or when the conversion ends, so isBusy() does not flicker between them.
            self->m_pipeline.convertRule(*textFile, copy, [weak, group, row, id = copy.id](StepResult rulesFile) {
                auto self = weak.lock();
                if (!self)
                    return;
                --self->m_pendingWork;
                self->m_screen.hideHud(true);
                if (!rulesFile) {
                    self->reloadRowOf(id);
                    self->m_screen.showError(localized("label_convert_rule_url_error") + "\n" + rulesFile.error().text(), false, namedFailureDelay);
                    return;
                }
                if (group >= static_cast<int>(self->m_ruleLists.size()) || row >= static_cast<int>(self->m_ruleLists[group].list.size()))
                    return;
                self->m_ruleLists[group].list[row].open = true;
                // The captured group index does not depend on the enable row; the offset is read
                // again now. Group 1 is section 1, or section 2 if the enable row appeared during
                // the download.
                self->m_screen.reloadRow(group + self->enableOffset(), row);
                self->saveRuleLists();
                // The reload at the switch came before this file existed:
                // the list's own blocker takes it now.
                if (auto extension = extensionForGroup(self->m_kind, self->m_ruleLists[group].title)) {
                    // Counted before the reload is asked for, because reloadEnded ignores reports
                    // while the count is zero.
                    ++self->m_awaitedReloads;
                    self->m_services.contentBlockerManager().reload(*extension);
                }
            });
        });
    }
    // Before the new list is converted: the extensions pick it up at the
    // next reload.
    reloadAllBlockers();
}

void CatalogueController::reloadRowOf(std::int64_t id)
{
    if (auto position = positionOf(id))
        m_screen.reloadRow(position->first, position->second);
}

// --- Refreshing every switched-on list ---

void CatalogueController::updateAllRules()
{
    // A refresh covers both kinds of catalogue, so one stored catalogue of either kind is enough
    // to go on. Otherwise the return comes before the overlay, and no reload is asked for either.
    bool anyStored = false;
    for (CatalogueKind kind : catalogueKinds)
        anyStored = anyStored || CatalogueStore(kind, m_services.userDefaults(), m_services.bundle()).readStored().has_value();
    if (!anyStored)
        return;
    refreshLists(ListRefresher::Scope::switchedOn, [](CatalogueController& self) { self.showUpdateResult(); });
}

void CatalogueController::refreshLists(ListRefresher::Scope scope, std::function<void(CatalogueController&)> then)
{
    m_screen.showLoading(false);
    m_succeedCount = 0;
    m_errorCount = 0;
    m_failures.clear();
    ++m_pendingWork;
    std::weak_ptr<CatalogueController> weak = weak_from_this();
    // The first callback runs for a single list and only informs the screen; the second takes the
    // totals at the end.
    m_refresher->refresh(scope,
        [weak](const SafariRuleItem& item, bool succeeded) {
            if (auto self = weak.lock())
                self->m_screen.listUpdated(item, succeeded);
        },
        [weak, then = std::move(then)](const ListRefresher::Result& result) {
            auto self = weak.lock();
            if (!self)
                return;
            // Lowered before `then` runs, so the controller no longer counts as busy when the
            // result is shown.
            --self->m_pendingWork;
            self->m_succeedCount = result.succeeded;
            self->m_errorCount = result.failed;
            self->m_failures = result.failures;
            // The overlay is still up at this point. Whatever is passed as `then` has to end in
            // showUpdateResult, which takes it down.
            then(*self);
        });
}

bool CatalogueController::isInEffect(const SafariRuleItem& item) const
{
    std::error_code ignored;
    // With an error code given, exists() does not throw; if the path cannot be examined, the list
    // counts as not in effect.
    return std::filesystem::exists(UpdatePipeline::rulesFile(m_services.paths(), item.id), ignored);
}

void CatalogueController::installSwitchedOnLists()
{
    // The built-in list is left out, so a missing rules file never switches it off. The lambda
    // reaches the controller through `this`; the copy handed to the refresh is run only after
    // refreshLists has locked the controller.
    auto notInEffect = [&](const SafariRuleItem& item) { return item.open && item.id != builtInListId && !isInEffect(item); };
    bool missing = false;
    for (const SafariRuleList& group : m_ruleLists)
        missing = missing || std::ranges::any_of(group.list, notInEffect);
    if (!missing)
        return;
    // The refresh works from the stored catalogues: on the first start the
    // shipped one becomes the stored one.
    if (!m_store.readStored())
        saveRuleLists();
    // Every list without a text file is due, so the refresh fetches these
    // (and refreshes whatever else is due).
    refreshLists(ListRefresher::Scope::due, [notInEffect](CatalogueController& self) {
        // A list that could not be installed shows off, as it is.
        bool changed = false;
        // The files are looked for again after the refresh, so this goes by what is on disk and
        // not by the refresh's counts. Indexes are used because the screen needs the position of
        // the row.
        for (std::size_t g = 0; g < self.m_ruleLists.size(); ++g) {
            for (std::size_t r = 0; r < self.m_ruleLists[g].list.size(); ++r) {
                SafariRuleItem& item = self.m_ruleLists[g].list[r];
                if (!notInEffect(item))
                    continue;
                item.open = false;
                changed = true;
                self.m_screen.reloadRow(static_cast<int>(g) + self.enableOffset(), static_cast<int>(r));
            }
        }
        // One save covers all the flags cleared above.
        if (changed)
            self.saveRuleLists();
        self.showUpdateResult();
    });
}

void CatalogueController::showUpdateResult()
{
    // A message of neither kind shows nothing: a refresh with no list switched on only hides the
    // overlay. The blockers are reloaded in each case, also when updates failed.
    m_screen.hideHud(true);
    UpdateResultMessage message = updateResultMessage(m_succeedCount, m_errorCount, m_failures);
    if (message.kind == UpdateResultMessage::Kind::success)
        m_screen.showSuccess(message.text, false, message.delay);
    else if (message.kind == UpdateResultMessage::Kind::error)
        m_screen.showError(message.text, false, message.delay);
    reloadAllBlockers();
}

void CatalogueController::reloadAllBlockers()
{
    // One report is expected for each blocker, so the count goes up by the number of identifiers
    // before the reloads are asked for. Batches may overlap: a second call while 3 are awaited
    // makes it 3 plus that number.
    m_awaitedReloads += static_cast<int>(blockerIdentifiers.size());
    m_pipeline.reloadAllBlockers();
}

void CatalogueController::reloadEnded(const ReloadReport& report)
{
    // Only the screen that asked for reloads speaks of them.
    if (m_awaitedReloads == 0)
        return;
    --m_awaitedReloads;
    // The qualified name is needed: the member reloadProblems() hides the free function that turns
    // a report into lines.
    std::vector<std::string> lines = velmora::reloadProblems(report);
    // m_pendingProblems feeds the next message and is emptied once shown; m_reloadProblems goes on
    // collecting for the accessor.
    m_pendingProblems.insert(m_pendingProblems.end(), lines.begin(), lines.end());
    m_reloadProblems.insert(m_reloadProblems.end(), lines.begin(), lines.end());
    // With 8 reloads awaited and problems in the first and the sixth, nothing is shown until the
    // eighth report brings the count to 0; then both appear in one message.
    if (m_awaitedReloads > 0 || m_pendingProblems.empty())
        return;
    std::string text = localized("label_blocker_problems");
    for (const std::string& line : m_pendingProblems)
        text += "\n" + line;
    m_pendingProblems.clear();
    m_screen.showError(text, false, namedFailureDelay);
}

// --- Extension state check ---

void CatalogueController::checkBlockerStates()
{
    // Flag and group are shared because the replies can arrive after this function has returned.
    auto allEnabled = std::make_shared<std::atomic<bool>>(true);
    auto group = std::make_shared<DispatchGroup>();
    for (std::string_view identifier : blockerIdentifiers) {
        // Entered before the question is asked, so that each enter has its leave whenever the
        // reply comes. A query that is never answered keeps the group open, and the table stays as
        // it is.
        group->enter();
        // The reply may come on any thread: it only clears the shared flag
        // there; the group is left on the main queue.
        m_services.contentBlockerManager().state(identifier, [allEnabled, group](std::optional<bool> enabled) {
            // A reply without a state does not count as disabled; only a definite false clears the
            // flag.
            if (enabled && !*enabled)
                allEnabled->store(false);
            runOnMainQueue([group] { group->leave(); });
        });
    }
    std::weak_ptr<CatalogueController> weak = weak_from_this();
    group->notify([weak, allEnabled] {
        if (auto self = weak.lock())
            self->applyBlockerStates(allEnabled->load());
    });
}

void CatalogueController::applyBlockerStates(bool allEnabled)
{
    // Three outcomes: everything enabled takes the enable row away, a disabled extension shows the
    // alert the first time, and after that it shows the enable row.
    if (allEnabled) {
        m_showEnableBlocking = false;
        m_screen.reloadTable();
        return;
    }
    if (m_isShowCheckAlert) {
        m_showEnableBlocking = true;
        m_screen.reloadTable();
        return;
    }
    // Set before the alert is presented. The check that follows the alert then ends in the enable
    // row and not in a second alert.
    m_isShowCheckAlert = true;
    m_services.userDefaults().setBool(showSafariCheckAlertKey, true);
    m_services.userDefaults().synchronize();
    std::weak_ptr<CatalogueController> weak = weak_from_this();
    m_screen.presentCheckAlert([weak](bool openGuide) {
        if (auto self = weak.lock(); self && openGuide)
            self->m_screen.presentGuide(self->guideIsFullScreen());
        // The states are asked for again whichever way the alert was answered.
        if (auto self = weak.lock())
            self->checkBlockerStates();
    });
}

// --- Table layout ---

int CatalogueController::numberOfSections() const
{
    return static_cast<int>(m_ruleLists.size()) + enableOffset();
}

int CatalogueController::numberOfRows(int section) const
{
    if (isEnableRow(section))
        return 1;
    int group = section - enableOffset();
    if (group < 0 || group >= static_cast<int>(m_ruleLists.size()))
        return 0;
    return static_cast<int>(m_ruleLists[group].list.size());
}

bool CatalogueController::isEnableRow(int section) const
{
    return m_showEnableBlocking && section == 0;
}

const SafariRuleItem* CatalogueController::item(int section, int row) const
{
    if (isEnableRow(section))
        return nullptr;
    int group = section - enableOffset();
    if (group < 0 || group >= static_cast<int>(m_ruleLists.size()) || row < 0
        || row >= static_cast<int>(m_ruleLists[group].list.size()))
        return nullptr;
    // Points into m_ruleLists, so it must not be kept across a change to the catalogue.
    return &m_ruleLists[group].list[row];
}

std::string CatalogueController::statusText(int section, int row) const
{
    const SafariRuleItem* list = item(section, row);
    if (!list || !list->open || list->id == builtInListId)
        return {};
    // Qualified because this member has the same name as the free function.
    return velmora::statusText(listStatus(m_services.paths(), list->id), std::chrono::system_clock::now());
}

std::string CatalogueController::headerTitle(int section) const
{
    if (isEnableRow(section))
        return localized("label_safari_title_enable");
    int group = section - enableOffset();
    if (group < 0 || group >= static_cast<int>(m_ruleLists.size()))
        return {};
    return localized("label_safari_title_" + m_ruleLists[group].title);
}

double CatalogueController::rowHeight(int section) const
{
    return isEnableRow(section) ? enableRowHeight : listRowHeight;
}

bool CatalogueController::opensGuideOnSelect(int section, int row) const
{
    (void)row;
    // On the regional screen only the enable row leads to the guide; selecting a list does not.
    if (m_kind == CatalogueKind::regional)
        return m_showEnableBlocking && section == 0;
    // The enable row and every row of the first group.
    return section == 0 || (m_showEnableBlocking && section == 1);
}

bool CatalogueController::guideIsFullScreen() const
{
    return m_kind == CatalogueKind::category;
}

std::optional<std::pair<int, int>> CatalogueController::positionOf(std::int64_t id) const
{
    for (std::size_t g = 0; g < m_ruleLists.size(); ++g) {
        for (std::size_t r = 0; r < m_ruleLists[g].list.size(); ++r) {
            // The section includes the current offset, so the pair can go straight to the screen
            // or back into item(). List 3 in group 1, row 0 is {1, 0}, or {2, 0} while the enable
            // row shows; do not store the result.
            if (m_ruleLists[g].list[r].id == id)
                return std::pair { static_cast<int>(g) + enableOffset(), static_cast<int>(r) };
        }
    }
    return std::nullopt;
}

} // namespace velmora
