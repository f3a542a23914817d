#pragma once
// The extension host: the advanced-blocking engine over the switched-on
// lists, and the per-page answer the browser applies.
//
// The switched-on lists are the list texts in AppPaths::files() ("<id>.txt";
// switching a list off removes its file). `open` converts them, in file-name
// order, with the advanced-blocking output on and builds the engine from it;
// the engine's stored form is kept in AppPaths::engineCache() together with
// the names, sizes and modification times of the lists it was built from, so
// the next start restores it instead of converting again, and rebuilds only
// when a list file was added, removed or changed.
//
//   EngineHost host = EngineHost::open(paths);     // slow on a rebuild: call it off the main thread
//   PageInjection injection = host.answerFor("https://example.org/");
//
// Pages of the hosts on the user's allow list (AllowList.h, read at `open`)
// get an empty answer.
//
// `open` never fails: a cache that cannot be read is rebuilt, a cache that
// cannot be written only costs the next start a rebuild (see `problem`).
// Lookups may run on any thread.

#include "Velmora/Browser/Host/PageInjection.h"
#include "Velmora/Platform/AppPaths.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
class ContentBlockerEngine;
}

namespace velmora::browser {

struct ListFile {
    std::string name;
    std::uintmax_t size = 0;
    std::int64_t modifiedNanoseconds = 0;

    friend bool operator==(const ListFile&, const ListFile&) = default;
};

// The "*.txt" files directly in `folder`, sorted by name; none when the
// folder does not exist.
std::vector<ListFile> scanListFiles(const std::filesystem::path& folder);
// One line per list: name, size, modification time.
std::string listsKey(const std::vector<ListFile>& lists);

class EngineHost {
public:
    enum class Origin { built, restored };

    static EngineHost open(const AppPaths& paths);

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

    // Names of the two cache files inside AppPaths::engineCache().
    static constexpr std::string_view engineFileName = "engine.json";
    static constexpr std::string_view keyFileName = "lists.key";

private:
    static EngineHost build(const AppPaths& paths);
    EngineHost(std::unique_ptr<ContentBlockerEngine> engine, Origin origin, std::vector<ListFile> lists, std::string problem);

    std::unique_ptr<ContentBlockerEngine> m_engine;
    Origin m_origin;
    std::vector<ListFile> m_lists;
    std::string m_problem;
    std::vector<std::string> m_allowedHosts;
};

} // namespace velmora::browser
