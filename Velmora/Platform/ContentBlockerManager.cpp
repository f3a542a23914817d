#include "Velmora/Platform/ContentBlockerManager.h"

#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Platform/BrowserSettings.h"
#include "Velmora/Platform/MainQueue.h"

#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

#include <fstream>
#include <map>
#include <sstream>

namespace velmora {

// Shared with the completions in flight, so that they outlive the manager.
struct FilterStoreState {
    std::filesystem::path storePath;
    WebKitUserContentFilterStore* store = nullptr; // created on first use, main thread
    int pending = 0;
    std::map<std::string, unsigned long long> generations; // newest reload per identifier
    FilterStoreBlockerManager::ReloadObserver observer;

    ~FilterStoreState()
    {
        if (store)
            g_object_unref(store);
    }

    WebKitUserContentFilterStore* filterStore()
    {
        if (!store) {
            std::error_code ignored;
            std::filesystem::create_directories(storePath, ignored);
            store = webkit_user_content_filter_store_new(storePath.c_str());
        }
        return store;
    }

    void finish(const std::string& identifier, bool saved)
    {
        --pending;
        if (observer)
            observer(identifier, saved);
    }
};

namespace {

struct SaveCall {
    std::shared_ptr<FilterStoreState> state;
    std::string identifier;
    bool removing = false;
};

void saved(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<SaveCall> call(static_cast<SaveCall*>(data));
    auto* store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
    GError* error = nullptr;
    bool ok = false;
    if (call->removing) {
        ok = webkit_user_content_filter_store_remove_finish(store, result, &error);
        if (error && g_error_matches(error, WEBKIT_USER_CONTENT_FILTER_ERROR, WEBKIT_USER_CONTENT_FILTER_ERROR_NOT_FOUND))
            ok = true; // there was nothing to remove
    } else {
        WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(store, result, &error);
        ok = filter != nullptr;
        if (filter)
            webkit_user_content_filter_unref(filter);
    }
    if (error && !ok)
        g_warning("Content blocker %s not updated, the last good filter stays: %s", call->identifier.c_str(), error->message);
    if (error)
        g_error_free(error);
    call->state->finish(call->identifier, ok);
}

} // namespace

FilterStoreBlockerManager::FilterStoreBlockerManager(AppPaths paths, SourcesProvider sources)
    : m_paths(std::move(paths))
    , m_sources(std::move(sources))
    , m_state(std::make_shared<FilterStoreState>())
{
    m_state->storePath = m_paths.filterStore();
}

FilterStoreBlockerManager::~FilterStoreBlockerManager() = default;

void FilterStoreBlockerManager::reload(std::string_view identifier)
{
    std::string name(identifier);
    BlockerSources sources = m_sources ? m_sources(name) : BlockerSources {};
    auto state = m_state;
    ++state->pending;
    unsigned long long generation = ++state->generations[name];
    runOnGlobalQueue([state, name, generation, sources = std::move(sources)] {
        MergedBlocker merge = mergeBlocker(sources, maximumEntries);
        for (const std::string& problem : merge.problems)
            g_warning("Content blocker %s: %s", name.c_str(), problem.c_str());
        if (merge.dropped > 0)
            g_message("Content blocker %s full: %zu entries after the first %zu are dropped", name.c_str(), merge.dropped, maximumEntries);
        std::size_t entries = merge.entries;
        auto merged = std::make_shared<std::string>(std::move(merge.json));
        runOnMainQueue([state, name, generation, merged, entries] {
            if (state->generations[name] != generation) {
                state->finish(name, false); // a newer reload of this extension follows
                return;
            }
            WebKitUserContentFilterStore* store = state->filterStore();
            if (entries == 0) {
                webkit_user_content_filter_store_remove(store, name.c_str(), nullptr, saved, new SaveCall { state, name, true });
                return;
            }
            GBytes* bytes = g_bytes_new(merged->data(), merged->size());
            webkit_user_content_filter_store_save(store, name.c_str(), bytes, nullptr, saved, new SaveCall { state, name, false });
            g_bytes_unref(bytes);
        });
    });
}

void FilterStoreBlockerManager::state(std::string_view identifier, StateCallback callback)
{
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
    m_state->observer = std::move(observer);
}

std::string FilterStoreBlockerManager::mergeRuleFiles(const std::vector<std::filesystem::path>& files,
    std::size_t limit, std::size_t* entries)
{
    BlockerSources sources;
    for (const auto& file : files)
        sources.lists.push_back({ file.filename().string(), file, {} });
    MergedBlocker merged = mergeBlocker(sources, limit);
    if (entries)
        *entries = merged.entries;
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
        if (m_silent)
            return;
        for (const auto& [name, value] : m_states) {
            if (name == identifier)
                answer = value;
        }
    }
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
