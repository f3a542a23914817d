#pragma once
// The browser's content-blocker extensions, addressed by identifier
// (blockerIdentifiers).
//
// reload() rebuilds one extension's filter from the rules files of the lists
// that feed it and returns at once; the work runs on the global queue.
// state() answers whether the browser has the extension enabled; the answer
// may arrive on any thread, with nothing when the state could not be read.
//
// FilterStoreBlockerManager keeps each extension as a compiled content
// filter in WebKitGTK's WebKitUserContentFilterStore (no display needed) and
// reads the enabled flags from the browser side's settings. Each filter is
// merged and compiled by a child process (FilterCompiler.h), one at a time,
// so neither a crash of WebKit's compiler nor its memory reaches the app; a
// failed reload leaves the last good filter and says why (ReloadReport). What each
// extension's filter is made of comes from a `SourcesProvider` (the
// catalogues decide which list feeds which extension) and is merged by
// mergeBlocker() (BlockerMerge.h).

#include "Velmora/Platform/AppPaths.h"
#include "Velmora/Platform/BlockerMerge.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// How one reload ended.
struct ReloadReport {
    std::string identifier;
    // The store holds the new filter (or none, when nothing feeds the
    // extension); false: the last good filter stays, `failure` says why.
    bool saved = false;
    std::string failure;
    bool superseded = false; // not run: a newer reload of the extension took its place
    // Lists the filter was compiled without, and why ("WebKit refused entry
    // 12 of list EasyList: Invalid action type.").
    std::vector<std::string> leftOut;
    // Asked for GNOME Web's file too (reloadWithGnomeWebFile): once saved,
    // the file (none for a blocker whose lists bring no entries) or why it
    // could not be written.
    bool gnomeWebAsked = false;
    std::optional<std::filesystem::path> gnomeWebFile = std::nullopt;
    std::string gnomeWebFailure = {};
};

class ContentBlockerManager {
public:
    using StateCallback = std::function<void(std::optional<bool> enabled)>;
    using ReportObserver = std::function<void(const ReloadReport& report)>;
    virtual ~ContentBlockerManager() = default;
    virtual void reload(std::string_view identifier) = 0;
    virtual void state(std::string_view identifier, StateCallback callback) = 0;

    // Told, on the main thread, of every reload that ends; the token
    // removes the observer.
    int addReloadObserver(ReportObserver observer);
    void removeReloadObserver(int token);

protected:
    void reportReload(const ReloadReport& report);

private:
    std::vector<std::pair<int, ReportObserver>> m_observers;
    int m_nextToken = 1;
};

class FilterStoreBlockerManager final : public ContentBlockerManager {
public:
    // Most entries one extension's filter holds; later entries are dropped.
    static constexpr std::size_t maximumEntries = maximumBlockerEntries;
    // Called by reload() on its own thread (the main thread): the sources of
    // the extension's filter.
    using SourcesProvider = std::function<BlockerSources(std::string_view identifier)>;
    // Called on the main thread when a reload has finished: the identifier
    // and whether the store now holds the new filter (false: the filter did
    // not compile and the last good one stays).
    using ReloadObserver = std::function<void(const std::string& identifier, bool saved)>;

    // `compiler` is the compiling program; by default velmora-filter-compiler
    // beside the running program, else the installed one. Removes staging
    // folders a killed compile left in the store.
    FilterStoreBlockerManager(AppPaths paths, SourcesProvider sources, std::filesystem::path compiler = {});
    ~FilterStoreBlockerManager() override;

    // Main thread. The sources are gathered at once; the child merges and
    // compiles them into the store later, one extension at a time. When no
    // entry feeds the extension its filter is removed from the store. Of
    // several reloads of one extension waiting, only the newest runs (the
    // others end unsaved).
    void reload(std::string_view identifier) override;
    // The same, and what is compiled is also written as GNOME Web's file of
    // the blocker in `gnomeWebFolder` (FilterCompiler.h); the report says
    // which. A waiting reload this one replaces, or that replaces it, asks
    // for the file too.
    void reloadWithGnomeWebFile(std::string_view identifier, const std::filesystem::path& gnomeWebFolder);
    // Reads the browser side's settings on the global queue and answers there.
    void state(std::string_view identifier, StateCallback callback) override;

    // Reloads requested and not yet finished (main thread).
    int pendingReloads() const;
    void setReloadObserver(ReloadObserver observer);
    // The compiling program found by default.
    static std::filesystem::path defaultCompiler();

    // mergeBlocker() over rules files alone (no shared exceptions): the JSON
    // arrays of the files in order (missing or malformed files are skipped),
    // at most `limit` entries; `entries` receives the number kept.
    static std::string mergeRuleFiles(const std::vector<std::filesystem::path>& files,
        std::size_t limit = maximumEntries, std::size_t* entries = nullptr);

private:
    AppPaths m_paths;
    SourcesProvider m_sources;
    std::shared_ptr<struct FilterStoreState> m_state;
};

// Records reloads and answers states as told (tests).
class MemoryContentBlockerManager final : public ContentBlockerManager {
public:
    void reload(std::string_view identifier) override;
    // Answers from a worker thread, as the platform may.
    void state(std::string_view identifier, StateCallback callback) override;

    // Unset identifiers answer "enabled"; nullopt answers "no state".
    void setState(std::string_view identifier, std::optional<bool> enabled);
    void setAllStates(bool enabled);
    // When set, state() never answers.
    void setSilent(bool silent);
    // Tells the reload observers of `report`, as a finished reload would.
    void finishReload(const ReloadReport& report) { reportReload(report); }
    std::vector<std::string> reloads() const;
    void clearReloads();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_reloads;
    std::vector<std::pair<std::string, std::optional<bool>>> m_states;
    bool m_silent = false;
};

} // namespace velmora
