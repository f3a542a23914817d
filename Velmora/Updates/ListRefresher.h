#pragma once
// The refresh of the switched-on lists: downloads each list's text anew,
// converts it and writes its rules file, as the refresh button does.
//
// One refresh runs at a time for a data folder: the screens, the hourly
// timer and the command line all ask the folder's one refresher (shared()).
// A request for every switched-on list made while such a refresh runs joins
// it instead of downloading every list a second time: it hears of the lists
// that finish after it joined and of the end, with the whole refresh's
// counts. Any other request made while a refresh runs waits for it and then
// runs, with the lists as they are then (those just refreshed are no longer
// due); requests waiting together run as one.
//
// The lists are those switched on in the stored catalogues (category, then
// regional; a catalogue never stored contributes nothing) and the lists
// added by address (CustomListStore), all of them or
// only those whose text is due (ListExpiry). Steps run as the update
// pipeline's: the download on the global queue, each conversion on the
// global queue, every callback on the main thread. The refresher reloads
// no blocker: whoever asked for the refresh does, once it has ended.
//
// A list switched off while it is refreshed stays off: once its steps end
// the refresher looks at the stored catalogues again, and when the list is
// no longer on there it removes the files it just wrote (the list counts as
// failed, "switched off during the update"). Whoever switches a list off or
// removes it calls cancelList(), so that its download or conversion in
// flight stops at once instead of holding the refresh up (a server that
// trickles its list would for minutes).
//
// cancel() abandons the refresh running and those waiting, when the app
// quits: every list still in flight stops within about a second and counts
// as failed ("the update was cancelled"); the requests hear of the end as
// usual, and isRunning() turns false once no worker is left in a step.

#include "Velmora/Catalogue/SafariRuleItem.h"
#include "Velmora/Platform/AppServices.h"
#include "Velmora/Updates/UpdatePipeline.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {

class ListRefresher : public std::enable_shared_from_this<ListRefresher> {
public:
    enum class Scope {
        switchedOn, // every switched-on list (the refresh button, `velmora update`)
        due,        // the switched-on lists whose text is due
    };
    struct Result {
        long long succeeded = 0;
        long long failed = 0;
        std::vector<ListFailure> failures; // which lists failed and why, in the order they finished
    };
    using ListDone = std::function<void(const SafariRuleItem& item, bool succeeded)>;
    using Done = std::function<void(const Result& result)>;

    // The refresher of the services' data folder, made on first use (main
    // thread). It lives while someone holds it or a refresh runs.
    static std::shared_ptr<ListRefresher> shared(const AppServices& services);

    // Starts a refresh of `scope`, joins the one running or waits for it (see
    // above). `listDone` (may be empty) is called as each list finishes,
    // `done` once at the end.
    void refresh(Scope scope, ListDone listDone, Done done);
    bool isRunning() const { return m_running != nullptr; }
    void cancel();
    void cancelList(std::int64_t id);

    // The switched-on lists of the stored catalogues, in order; only the
    // due ones for Scope::due.
    std::vector<SafariRuleItem> workList(Scope scope) const;

    // Told of every list any refresh finishes (rows show the new state).
    int addObserver(ListDone observer);
    void removeObserver(int token);

    ListRefresher(const ListRefresher&) = delete;
    ListRefresher& operator=(const ListRefresher&) = delete;

private:
    explicit ListRefresher(AppServices services) : m_services(std::move(services)), m_pipeline(m_services) { }
    struct Run;
    void start(const std::shared_ptr<Run>& run);
    void listFinished(const std::shared_ptr<Run>& run, const SafariRuleItem& item, const StepResult& outcome);
    // Whether the stored catalogues still have the list switched on (it may
    // have been switched off while it was downloaded).
    bool isSwitchedOn(std::int64_t id) const;
    void leave(const std::shared_ptr<Run>& run);

    AppServices m_services;
    UpdatePipeline m_pipeline;
    std::shared_ptr<Run> m_running;
    std::shared_ptr<Run> m_waiting; // runs when m_running ends
    std::vector<std::pair<int, ListDone>> m_observers;
    int m_nextToken = 1;
};

} // namespace velmora
