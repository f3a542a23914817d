#pragma once
// The extension host: the advanced-blocking engine over the lists it is
// given, and the per-page answer the browser applies.
//
// The lists are the texts of the switched-on lists whose content blocker the
// browser side enables, and the user's own rules (the app side decides which:
// engineFeeds in Velmora/Updates/ExtensionFeeds.h), each saying whether its
// source is trusted. `open` converts them as one list, in the order given,
// with the advanced-blocking output on, keeping raw scripts and trusted-only
// scriptlets from the trusted ones only, and builds the engine from it; the
// engine's stored form is kept in AppPaths::engineCache() together with the
// paths, sizes, modification times and trust of the lists it was built from,
// so the next start restores it instead of converting again, and rebuilds
// only when a list was added, removed, changed or trusted differently. No
// list means an engine that answers nothing.
//
//   EngineHost host = EngineHost::open(paths, sources);   // slow on a rebuild: call it off the main thread
//   PageInjection injection = host.answerFor("https://example.org/");
//
// Pages of the hosts on the user's allow list (AllowList.h, read at `open`)
// get an empty answer.
//
// An engine is kept only when every list it names was read: one built
// without a list that could not be read is used for this run but rebuilt at
// the next start.
//
// The stored form is also what the browser's web processes open: each one
// reads the file named by `storedEngineFile` instead of building its own,
// and is given `allowedHosts` with it.
//
// `open` never fails: a cache that cannot be read is rebuilt, a cache that
// cannot be written only costs the next start a rebuild (see `problem`).
// Lookups may run on any thread.

#include "Velmora/Browser/Host/PageInjection.h"
#include "Velmora/Platform/AppPaths.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
class ContentBlockerEngine;
}

namespace velmora::browser {

// One list text the engine is built from.
struct EngineSource {
    std::filesystem::path file;
    bool trusted = false; // may keep raw scripts and trusted-only scriptlets
};

struct ListFile {
    std::string name; // the file's path
    std::uintmax_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool trusted = false;

    friend bool operator==(const ListFile&, const ListFile&) = default;
};

// The sources as they are on disk now, in their order; a file that does not
// exist is left out.
std::vector<ListFile> describeSources(const std::vector<EngineSource>& sources);
// One line per list: path, size, modification time, trust.
std::string listsKey(const std::vector<ListFile>& lists);

class EngineHost {
public:
    enum class Origin { built, restored };

    static EngineHost open(const AppPaths& paths, const std::vector<EngineSource>& sources);
    // The same, reading the list texts with `readList` (nothing when a list
    // cannot be read).
    using ListReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;
    static EngineHost open(const AppPaths& paths, const std::vector<EngineSource>& sources, const ListReader& readList);

    EngineHost(EngineHost&&) noexcept;
    EngineHost& operator=(EngineHost&&) noexcept;
    ~EngineHost();

    // What to apply to the page at `address`; empty for an address that does
    // not parse.
    PageInjection answerFor(std::string_view address) const;

    Origin origin() const { return m_origin; }
    const std::vector<ListFile>& lists() const { return m_lists; }
    std::size_t advancedRuleCount() const;
    // Why the cache was not used or not written; empty when all went well.
    const std::string& problem() const { return m_problem; }
    // The file that holds this engine's stored form (in the cache), or empty
    // when it could not be written there.
    const std::filesystem::path& storedEngineFile() const { return m_storedFile; }
    // The file that holds this engine's image (ContentBlockerEngine::image,
    // what web processes open in place), or empty when it could not be
    // written.
    const std::filesystem::path& engineImageFile() const { return m_imageFile; }
    // The stored form itself (ContentBlockerEngine::serialize).
    std::string serializedEngine() const;
    // The allow list's hosts as read at `open`.
    const std::vector<std::string>& allowedHosts() const { return m_allowedHosts; }

    // Names of the two cache files inside AppPaths::engineCache().
    static constexpr std::string_view engineFileName = "engine.json";
    static constexpr std::string_view keyFileName = "lists.key";
    static constexpr std::string_view imageFileName = "engine.image";

private:
    static EngineHost build(const AppPaths& paths, const std::vector<EngineSource>& sources, const ListReader& readList);
    EngineHost(std::unique_ptr<ContentBlockerEngine> engine, Origin origin, std::vector<ListFile> lists, std::string problem,
        std::filesystem::path storedFile);

    std::unique_ptr<ContentBlockerEngine> m_engine;
    Origin m_origin;
    std::vector<ListFile> m_lists;
    std::string m_problem;
    std::vector<std::string> m_allowedHosts;
    std::filesystem::path m_storedFile;
    std::filesystem::path m_imageFile;
};

} // namespace velmora::browser
