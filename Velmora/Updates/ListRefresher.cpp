#include "Velmora/Updates/ListRefresher.h"

#include "Velmora/Catalogue/CatalogueStore.h"
#include "Velmora/Catalogue/CustomListStore.h"
#include "Velmora/Platform/MainQueue.h"
#include "Velmora/Platform/ObjectRef.h"
#include "Velmora/Updates/ListExpiry.h"

#include <algorithm>
#include <map>
#include <utility>

namespace velmora {

struct ListRefresher::Run {
    struct Request {
        ListDone listDone;
        Done done;
    };
    Scope scope;
    std::vector<Request> requests;
    Result result;
    int outstanding = 0;
    std::vector<std::int64_t> order; // the work list's ids, for ordering the failures
    bool cancelled = false;
    // Of each list still in flight.
    std::map<std::int64_t, ObjectRef<GCancellable>> cancellables;
};

std::shared_ptr<ListRefresher> ListRefresher::shared(const AppServices& services)
{
    // By folder: two refreshes of one folder would write the same files.
    static std::map<std::filesystem::path, std::weak_ptr<ListRefresher>> refreshers;
    std::weak_ptr<ListRefresher>& slot = refreshers[services.paths().documents()];
    auto existing = slot.lock();
    // Services made anew for the folder (tests do) get a refresher of their
    // own once the old one is idle.
    bool sameServices = existing && &existing->m_services.userDefaults() == &services.userDefaults()
        && &existing->m_services.contentBlockerManager() == &services.contentBlockerManager();
    if (existing && (sameServices || existing->isRunning()))
        return existing;
    std::shared_ptr<ListRefresher> made(new ListRefresher(services));
    slot = made;
    return made;
}

std::vector<SafariRuleItem> ListRefresher::workList(Scope scope) const
{
    std::vector<SafariRuleItem> work;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (CatalogueKind kind : catalogueKinds) {
        std::optional<Catalogue> stored = CatalogueStore(kind, m_services.userDefaults(), m_services.bundle()).readStored();
        if (!stored)
            continue;
        for (const SafariRuleList& group : *stored) {
            for (const SafariRuleItem& item : group.list) {
                if (!item.open)
                    continue;
                if (scope == Scope::due && !isTextFileDue(UpdatePipeline::textFile(m_services.paths(), item.id), now))
                    continue;
                work.push_back(item);
            }
        }
    }
    // Then the lists added by address.
    for (const SafariRuleItem& item : CustomListStore(m_services.userDefaults()).lists()) {
        if (item.open && (scope != Scope::due || isTextFileDue(UpdatePipeline::textFile(m_services.paths(), item.id), now)))
            work.push_back(item);
    }
    return work;
}

void ListRefresher::refresh(Scope scope, ListDone listDone, Done done)
{
    Run::Request request { std::move(listDone), std::move(done) };
    if (m_running && m_running->scope == Scope::switchedOn && scope == Scope::switchedOn) {
        m_running->requests.push_back(std::move(request));
        return;
    }
    if (m_running) {
        if (!m_waiting) {
            m_waiting = std::make_shared<Run>();
            m_waiting->scope = scope;
        }
        if (scope == Scope::switchedOn)
            m_waiting->scope = Scope::switchedOn; // the wider of the two
        m_waiting->requests.push_back(std::move(request));
        return;
    }
    auto run = std::make_shared<Run>();
    run->scope = scope;
    run->requests.push_back(std::move(request));
    start(run);
}

void ListRefresher::start(const std::shared_ptr<Run>& run)
{
    m_running = run;
    // Held by the work in flight, so the refresh ends even if every screen
    // that asked for it is gone.
    std::shared_ptr<ListRefresher> self = shared_from_this();

    std::vector<SafariRuleItem> work = workList(run->scope);
    for (const SafariRuleItem& item : work)
        run->order.push_back(item.id);
    run->outstanding = static_cast<int>(work.size()) + 1;
    for (const SafariRuleItem& item : work) {
        // The one list's cancellable, held by its steps while they run.
        GCancellable* cancellable = g_cancellable_new();
        if (run->cancelled)
            g_cancellable_cancel(cancellable);
        run->cancellables.insert_or_assign(item.id, ObjectRef<GCancellable>::adopt(cancellable));
        m_pipeline.downloadRule(item, [self, run, item, cancellable](StepResult textFile) {
            if (!textFile) {
                self->listFinished(run, item, textFile);
                return;
            }
            g_object_ref(cancellable);
            runOnGlobalQueue([self, run, item, textFile = *textFile, cancellable] {
                self->m_pipeline.convertRule(textFile, item, [self, run, item](StepResult rulesFile) {
                    self->listFinished(run, item, rulesFile);
                }, cancellable);
                g_object_unref(cancellable);
            });
        }, cancellable);
    }
    // The last share of the count: a refresh with nothing to do still ends
    // on a later turn of the main queue, as one with work does.
    runOnMainQueue([self, run] { self->leave(run); });
}

bool ListRefresher::isSwitchedOn(std::int64_t id) const
{
    for (CatalogueKind kind : catalogueKinds) {
        std::optional<Catalogue> stored = CatalogueStore(kind, m_services.userDefaults(), m_services.bundle()).readStored();
        for (const SafariRuleList& group : stored.value_or(Catalogue {})) {
            for (const SafariRuleItem& item : group.list) {
                if (item.id == id && item.open)
                    return true;
            }
        }
    }
    if (std::optional<SafariRuleItem> custom = CustomListStore(m_services.userDefaults()).find(id))
        return custom->open;
    return false;
}

void ListRefresher::cancel()
{
    for (const std::shared_ptr<Run>& run : { m_running, m_waiting }) {
        if (!run)
            continue;
        run->cancelled = true;
        for (const auto& [id, cancellable] : run->cancellables)
            g_cancellable_cancel(cancellable.get());
    }
}

void ListRefresher::cancelList(std::int64_t id)
{
    if (!m_running)
        return;
    if (auto found = m_running->cancellables.find(id); found != m_running->cancellables.end())
        g_cancellable_cancel(found->second.get());
}

void ListRefresher::listFinished(const std::shared_ptr<Run>& run, const SafariRuleItem& item, const StepResult& step)
{
    run->cancellables.erase(item.id);
    StepResult outcome = step;
    if (!isSwitchedOn(item.id)) {
        // Switched off or removed while it was refreshed: what this
        // refresh wrote of it goes too.
        UpdatePipeline::removeListFiles(m_services.paths(), item.id);
        outcome = std::unexpected(ListFailure { item.title, "switched off during the update", item.id, !step && step.error().cancelled });
    } else if (!step && step.error().cancelled) {
        outcome = std::unexpected(ListFailure { item.title, "the update was cancelled", item.id, true });
    }
    bool succeeded = outcome.has_value();
    (succeeded ? run->result.succeeded : run->result.failed) += 1;
    if (!succeeded)
        run->result.failures.push_back(outcome.error());
    // Copies: a callback may join another request or drop an observer.
    std::vector<Run::Request> requests = run->requests;
    for (const Run::Request& request : requests) {
        if (request.listDone)
            request.listDone(item, succeeded);
    }
    for (const auto& [token, observer] : std::vector(m_observers))
        observer(item, succeeded);
    leave(run);
}

void ListRefresher::leave(const std::shared_ptr<Run>& run)
{
    if (--run->outstanding > 0)
        return;
    m_running.reset();
    std::shared_ptr<ListRefresher> self = shared_from_this(); // a callback may drop the last holder
    // Failures in catalogue order, whichever finished first.
    auto position = [&](const ListFailure& failure) { return std::ranges::find(run->order, failure.id) - run->order.begin(); };
    std::ranges::stable_sort(run->result.failures, {}, position);
    for (Run::Request& request : run->requests) {
        if (request.done)
            request.done(run->result);
    }
    if (m_waiting && !m_running)
        start(std::exchange(m_waiting, nullptr));
}

int ListRefresher::addObserver(ListDone observer)
{
    int token = m_nextToken++;
    m_observers.emplace_back(token, std::move(observer));
    return token;
}

void ListRefresher::removeObserver(int token)
{
    std::erase_if(m_observers, [token](const auto& entry) { return entry.first == token; });
}

} // namespace velmora
