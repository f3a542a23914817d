/*
 * Rebuilds content filters through a child process, one job at a time, and tells observers how
 * each ended. A reload gathers its sources, joins a waiting queue and posts startNext() to the
 * main queue; startNext() feeds the encoded job to the compiler's standard input, and childEnded()
 * turns the output into a ReloadReport, passes it to finish() and starts the next job. The queue,
 * the count and the callbacks sit in a shared FilterStoreState that has no lock, so they belong to
 * the main thread. The in-memory manager compiles nothing: it records reloads and answers states
 * from a table under a mutex.
 */
#include "Velmora/Platform/ContentBlockerManager.h"

#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Platform/BrowserSettings.h"
#include "Velmora/Platform/FilterCompiler.h"
#include "Velmora/Platform/MainQueue.h"

#include <nlohmann/json.hpp>
#include <gio/gio.h>

#include <deque>

namespace velmora {

// --- Observers ---

int ContentBlockerManager::addReloadObserver(ReportObserver observer)
{
    // Tokens only count up, so a stale token cannot remove a later observer.
    int token = m_nextToken++;
    m_observers.emplace_back(token, std::move(observer));
    return token;
}

void ContentBlockerManager::removeReloadObserver(int token)
{
    std::erase_if(m_observers, [token](const auto& entry) { return entry.first == token; });
}

// Because the loop runs over a copy, an observer removed during a round is still called in that
// round, and one added waits for the next report.
void ContentBlockerManager::reportReload(const ReloadReport& report)
{
    // A copy: an observer may remove itself or another.
    for (const auto& [token, observer] : std::vector(m_observers))
        observer(report);
}

// --- FilterStoreBlockerManager ---

// Shared with the child in flight, so that it outlives the manager.
struct FilterStoreState {
    using Waiting = CompileJob;
    std::filesystem::path compiler;
    // Counts waiting and running jobs alike: raised when a reload is asked for, lowered in
    // finish().
    int pending = 0;
    std::deque<Waiting> waiting;
    // True from a successful spawn until childEnded(); this is what keeps a second child from
    // starting.
    bool running = false;
    FilterStoreBlockerManager::ReloadObserver observer;
    std::function<void(const ReloadReport&)> report; // the manager's observers, while it lives

    // Every outcome passes through here: replaced while waiting, failed to spawn, or ended. The
    // count drops first, so an observer that asks for pendingReloads() no longer sees this job:
    // with two pending it reads 1.
    void finish(const ReloadReport& result)
    {
        --pending;
        // A superseded reload is not warned about, since the newer one will report for itself.
        if (!result.saved && !result.superseded)
            g_warning("Content blocker %s not updated, the last good filter stays: %s", result.identifier.c_str(), result.failure.c_str());
        for (const std::string& line : result.leftOut)
            g_warning("Content blocker %s compiled without a list: %s", result.identifier.c_str(), line.c_str());
        if (observer)
            observer(result.identifier, result.saved);
        if (report)
            report(result);
    }
};

namespace {

// What childEnded() needs once the job itself is gone. Allocated by startNext() and freed by
// childEnded().
struct ChildCall {
    std::shared_ptr<FilterStoreState> state;
    std::string identifier;
    bool gnomeWebAsked = false;
};

void startNext(const std::shared_ptr<FilterStoreState>& state);

// What the child's end says: its report, or why there is none.
ReloadReport reportOfChild(GSubprocess* child, const char* out, const char* err, GError* error, const std::string& identifier,
    bool gnomeWebAsked)
{
    ReloadReport report { identifier, false, {}, false, {}, gnomeWebAsked };
    // Tested first, because a failed exchange leaves no output worth reading.
    if (error) {
        report.failure = std::string("the compiler could not be run: ") + error->message;
        return report;
    }
    // Comes before the output is decoded, so a crash is reported as one whatever the child had
    // already written.
    if (g_subprocess_get_if_signaled(child)) {
        int signal = g_subprocess_get_term_sig(child);
        report.failure = "WebKit's compiler crashed (" + std::string(g_strsignal(signal)) + ")";
        return report;
    }
    if (err && *err)
        g_info("Compiling %s: %s", identifier.c_str(), err);
    std::optional<CompileReport> compiled = decodeReport(out ? out : "");
    if (!compiled) {
        // An exit status exists only for a normal exit; -1 stands for any other end.
        int status = g_subprocess_get_if_exited(child) ? g_subprocess_get_exit_status(child) : -1;
        report.failure = "the compiler ended without a report (exit status " + std::to_string(status) + ")";
        return report;
    }
    report.saved = compiled->saved;
    report.failure = compiled->failure;
    report.leftOut = compiled->leftOut;
    report.gnomeWebFile = compiled->gnomeWebFile;
    report.gnomeWebFailure = compiled->gnomeWebFailure;
    return report;
}

void childEnded(GObject* source, GAsyncResult* result, gpointer data)
{
    // Takes back ownership of the record that startNext() handed over as a raw pointer.
    std::unique_ptr<ChildCall> call(static_cast<ChildCall*>(data));
    auto* child = G_SUBPROCESS(source);
    char* out = nullptr;
    char* err = nullptr;
    GError* error = nullptr;
    g_subprocess_communicate_utf8_finish(child, result, &out, &err, &error);
    ReloadReport report = reportOfChild(child, out, err, error, call->identifier, call->gnomeWebAsked);
    g_free(out);
    g_free(err);
    if (error)
        g_error_free(error);
    // Drops the reference g_subprocess_newv() returned; the report has been built by now, so the
    // child is not needed again.
    g_object_unref(child);
    // Must be cleared before startNext() below, which would otherwise return at once and leave the
    // queue standing.
    call->state->running = false;
    call->state->finish(report);
    startNext(call->state);
}

void startNext(const std::shared_ptr<FilterStoreState>& state)
{
    // Makes extra calls harmless. Three reloads post three calls: the first starts a child, the
    // other two return here, and childEnded() later takes up the rest.
    if (state->running || state->waiting.empty())
        return;
    FilterStoreState::Waiting next = std::move(state->waiting.front());
    state->waiting.pop_front();
    const char* argv[] = { state->compiler.c_str(), nullptr };
    GError* error = nullptr;
    GSubprocess* child = g_subprocess_newv(argv,
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE), &error);
    // No child means no childEnded(), so the job is finished here and the next one tried. If the
    // program is missing, each waiting job fails this way in turn.
    if (!child) {
        ReloadReport report { next.identifier, false, std::string("the compiler could not be run: ") + error->message, false, {},
            !next.gnomeWebFolder.empty() };
        g_error_free(error);
        state->finish(report);
        startNext(state);
        return;
    }
    state->running = true;
    auto* call = new ChildCall { state, next.identifier, !next.gnomeWebFolder.empty() };
    // The job travels as a C string, so its encoding must hold no zero byte. From here on `call`
    // belongs to childEnded().
    g_subprocess_communicate_utf8_async(child, encodeJob(next).c_str(), nullptr, childEnded, call);
}

} // namespace

std::filesystem::path FilterStoreBlockerManager::defaultCompiler()
{
    std::error_code error;
    // For a program at /opt/app/velmora this looks for /opt/app/velmora-filter-compiler. The
    // error_code overloads keep a failed lookup from throwing and lead to the installed path
    // instead.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        std::filesystem::path beside = self.parent_path() / "velmora-filter-compiler";
        if (std::filesystem::exists(beside, error))
            return beside;
    }
    return std::filesystem::path(VELMORA_INSTALL_BIN_DIR) / "velmora-filter-compiler";
}

FilterStoreBlockerManager::FilterStoreBlockerManager(AppPaths paths, SourcesProvider sources, std::filesystem::path compiler)
    : m_paths(std::move(paths))
    , m_sources(std::move(sources))
    , m_state(std::make_shared<FilterStoreState>())
{
    m_state->compiler = compiler.empty() ? defaultCompiler() : std::move(compiler);
    m_state->report = [this](const ReloadReport& report) { reportReload(report); };
    // Done before this manager can start a child, so no staging folder of its own is in use yet.
    removeStaleStaging(m_paths.filterStore());
}

FilterStoreBlockerManager::~FilterStoreBlockerManager()
{
    // The callback captures `this`, so it must not outlive the manager. Queued jobs still hold the
    // state and run on; only the way back to this object's observers is cut.
    m_state->report = nullptr;
}

void FilterStoreBlockerManager::reload(std::string_view identifier)
{
    reloadWithGnomeWebFile(identifier, {});
}

void FilterStoreBlockerManager::reloadWithGnomeWebFile(std::string_view identifier, const std::filesystem::path& gnomeWebFolder)
{
    // The sources are fixed now, not when the child starts, so later changes to the lists need
    // another reload. Without a provider the job has empty sources.
    CompileJob job { m_paths.filterStore(), std::string(identifier), m_sources ? m_sources(identifier) : BlockerSources {}, maximumEntries,
        gnomeWebFolder };
    // The posted lambda holds the state rather than `this`, so it may run after the manager is
    // destroyed.
    auto state = m_state;
    ++state->pending;
    // A reload still waiting for the same extension is replaced by this one.
    for (auto it = state->waiting.begin(); it != state->waiting.end(); ++it) {
        // Only waiting jobs are searched. A job already handed to the child runs to its end, and
        // the new one follows it.
        if (it->identifier == job.identifier) {
            // An ask for GNOME Web's file passes to this reload: its report
            // then answers it, and this one's only when both asked.
            ReloadReport replaced { job.identifier, false, "a newer reload of it follows", true, {},
                !it->gnomeWebFolder.empty() && !job.gnomeWebFolder.empty() };
            // A folder given with the new reload wins; the old one is taken over only when the new
            // reload has none.
            if (job.gnomeWebFolder.empty())
                job.gnomeWebFolder = it->gnomeWebFolder;
            // Erased before finish(), whose observers may ask for reloads and change the queue.
            // The iterator is invalid from here, hence the break.
            state->waiting.erase(it);
            state->finish(replaced);
            break;
        }
    }
    // The replacement goes to the back and does not inherit the old place: with A and B waiting, a
    // new A leaves B, A.
    state->waiting.push_back(std::move(job));
    // Later, so that the reloads asked for together wait together.
    runOnMainQueue([state] { startNext(state); });
}

void FilterStoreBlockerManager::state(std::string_view identifier, StateCallback callback)
{
    // The name is copied because the caller's view may be gone when the worker runs.
    runOnGlobalQueue([file = m_paths.browserSettings(), name = std::string(identifier), callback = std::move(callback)] {
        callback(BrowserSettings(file).isEnabled(name));
    });
}

int FilterStoreBlockerManager::pendingReloads() const
{
    return m_state->pending;
}

void FilterStoreBlockerManager::setReloadObserver(ReloadObserver observer)
{
    // There is one such observer: a new one replaces the last, and an empty one turns the calls
    // off.
    m_state->observer = std::move(observer);
}

std::string FilterStoreBlockerManager::mergeRuleFiles(const std::vector<std::filesystem::path>& files,
    std::size_t limit, std::size_t* entries)
{
    BlockerSources sources;
    // Each file's name, without its folder, serves as the name of its list.
    for (const auto& file : files)
        sources.lists.push_back({ file.filename().string(), file, {} });
    MergedBlocker merged = mergeBlocker(sources, limit);
    if (entries)
        *entries = merged.entries;
    // A member of a local is not moved implicitly; without std::move the whole JSON text would be
    // copied.
    return std::move(merged.json);
}

// --- MemoryContentBlockerManager ---

void MemoryContentBlockerManager::reload(std::string_view identifier)
{
    std::lock_guard lock(m_mutex);
    m_reloads.emplace_back(identifier);
}

void MemoryContentBlockerManager::state(std::string_view identifier, StateCallback callback)
{
    std::optional<bool> answer = true;
    {
        std::lock_guard lock(m_mutex);
        // The callback is dropped uncalled, so the caller waits in vain, as intended for this
        // mode.
        if (m_silent)
            return;
        // There is no break, so the last match wins. setState() only appends: after true and then
        // nullopt for one name, the answer is nullopt.
        for (const auto& [name, value] : m_states) {
            if (name == identifier)
                answer = value;
        }
    }
    // Outside the lock's scope, so the callback may call this manager again without a deadlock.
    runOnGlobalQueue([answer, callback = std::move(callback)] { callback(answer); });
}

void MemoryContentBlockerManager::setState(std::string_view identifier, std::optional<bool> enabled)
{
    std::lock_guard lock(m_mutex);
    m_states.emplace_back(std::string(identifier), enabled);
}

void MemoryContentBlockerManager::setAllStates(bool enabled)
{
    std::lock_guard lock(m_mutex);
    // Earlier single answers are forgotten. A name outside blockerIdentifiers falls back to
    // "enabled", even when `enabled` is false.
    m_states.clear();
    for (std::string_view name : blockerIdentifiers)
        m_states.emplace_back(std::string(name), enabled);
}

void MemoryContentBlockerManager::setSilent(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_silent = silent;
}

std::vector<std::string> MemoryContentBlockerManager::reloads() const
{
    std::lock_guard lock(m_mutex);
    return m_reloads;
}

void MemoryContentBlockerManager::clearReloads()
{
    std::lock_guard lock(m_mutex);
    m_reloads.clear();
}

} // namespace velmora
