#include "Velmora/Platform/ContentBlockerManager.h"

#include "Velmora/Platform/CompiledForm.h"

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

FilterStoreBlockerManager::FilterStoreBlockerManager(AppPaths paths, RuleFilesProvider ruleFiles)
    : m_paths(std::move(paths))
    , m_ruleFiles(std::move(ruleFiles))
    , m_state(std::make_shared<FilterStoreState>())
{
    m_state->storePath = m_paths.filterStore();
}

FilterStoreBlockerManager::~FilterStoreBlockerManager() = default;

void FilterStoreBlockerManager::reload(std::string_view identifier)
{
    std::string name(identifier);
    std::vector<std::filesystem::path> files = m_ruleFiles ? m_ruleFiles(name) : std::vector<std::filesystem::path> {};
    auto state = m_state;
    ++state->pending;
    unsigned long long generation = ++state->generations[name];
    runOnGlobalQueue([state, name, generation, files = std::move(files)] {
        std::size_t entries = 0;
        auto merged = std::make_shared<std::string>(mergeRuleFiles(files, maximumEntries, &entries));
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
    nlohmann::json merged = nlohmann::json::array();
    for (const auto& file : files) {
        if (merged.size() >= limit)
            break;
        std::ifstream in(file, std::ios::binary);
        if (!in)
            continue;
        nlohmann::json rules = nlohmann::json::parse(in, nullptr, false);
        if (!rules.is_array()) {
            g_warning("Skipping %s: not a JSON array of rules", file.c_str());
            continue;
        }
        rewriteForCompiling(rules);
        for (auto& rule : rules) {
            if (merged.size() >= limit) {
                g_message("Content blocker full: entries after the first %zu are dropped", limit);
                break;
            }
            merged.push_back(std::move(rule));
        }
    }
    if (entries)
        *entries = merged.size();
    return merged.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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
