#include "Velmora/Browser/Host/EngineHost.h"

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "ContentBlockerEngine/ContentBlockerEngine.h"
#include "Text/Text.h"
#include "Velmora/Platform/AllowList.h"
#include "Velmora/Platform/AtomicFile.h"

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace velmora::browser {
namespace fs = std::filesystem;

namespace {

ContentBlockerEngine emptyEngine()
{
    return std::move(*ContentBlockerEngine::create("[]"));
}

// The advanced rules of all lists, converted as one list so that an
// exception in one list applies to the rules of another; the lines of the
// trusted lists are the trusted lines.
std::string advancedJson(const std::vector<ListFile>& lists, const EngineHost::ListReader& readList, std::string& problem)
{
    std::vector<std::string> lines;
    std::vector<TrustedLines::Range> trusted;
    for (const ListFile& list : lists) {
        std::optional<std::string> text = readList(list.name);
        if (!text) {
            problem = "cannot read " + list.name;
            continue;
        }
        const std::size_t first = lines.size();
        for (std::string& line : text::splitLines(text::sanitizeUtf8(*text))) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(std::move(line));
        }
        if (list.trusted)
            trusted.push_back({ first, lines.size() });
    }
    ContentBlockerConverter converter;
    // Off the browser's main thread, the lists are made into rules on every
    // processor the browser may run on (at most eight).
    static const ThreadExecutor threads;
    ConversionResult result = converter.convertArray(lines,
        { .safariVersion = SafariVersion::safari16_4(),
            .advancedBlocking = true,
            .advancedBlockingFormat = AdvancedBlockingFormat::json,
            .trustedLines = TrustedLines::ranges(std::move(trusted)),
            .executor = &threads });
    return result.advancedBlocking.value_or("[]");
}

} // namespace

std::vector<ListFile> describeSources(const std::vector<EngineSource>& sources)
{
    std::vector<ListFile> lists;
    for (const EngineSource& source : sources) {
        std::error_code error;
        if (!fs::is_regular_file(source.file, error))
            continue;
        ListFile list { source.file.string(), fs::file_size(source.file, error), 0, source.trusted };
        auto modified = fs::last_write_time(source.file, error);
        if (error)
            continue;
        list.modifiedNanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
        lists.push_back(std::move(list));
    }
    return lists;
}

std::string listsKey(const std::vector<ListFile>& lists)
{
    std::string key = "velmora-engine-lists 2\n";
    for (const ListFile& list : lists)
        key += list.name + ' ' + std::to_string(list.size) + ' ' + std::to_string(list.modifiedNanoseconds) + (list.trusted ? " trusted\n" : "\n");
    return key;
}

EngineHost EngineHost::open(const AppPaths& paths, const std::vector<EngineSource>& sources)
{
    return open(paths, sources, [](const fs::path& file) { return readWholeFile(file); });
}

EngineHost EngineHost::open(const AppPaths& paths, const std::vector<EngineSource>& sources, const ListReader& readList)
{
    EngineHost host = build(paths, sources, readList);
    host.m_allowedHosts = AllowList(*GSettingsUserDefaults::fromEnvironment(paths.userDefaults())).hosts();
    return host;
}

EngineHost EngineHost::build(const AppPaths& paths, const std::vector<EngineSource>& sources, const ListReader& readList)
{
    std::vector<ListFile> lists = describeSources(sources);
    std::string key = listsKey(lists);
    fs::path cacheFolder = paths.engineCache();
    fs::path engineFile = cacheFolder / engineFileName;
    fs::path keyFile = cacheFolder / keyFileName;
    fs::path imageFile = cacheFolder / imageFileName;
    // The image is written with the stored form, under the same key; an
    // image that went missing, or does not open (written by another build,
    // damaged), is written again: opening one costs a few microseconds.
    auto withImage = [&](EngineHost host) {
        if (host.m_storedFile.empty())
            return host;
        if (ContentBlockerEngine::openImage(imageFile) || writeFileAtomically(imageFile, host.m_engine->image()))
            host.m_imageFile = imageFile;
        return host;
    };

    std::string problem;
    if (readWholeFile(keyFile) == key) {
        if (std::optional<std::string> stored = readWholeFile(engineFile)) {
            auto engine = ContentBlockerEngine::restore(*stored);
            if (engine)
                return withImage(EngineHost(std::make_unique<ContentBlockerEngine>(std::move(*engine)), Origin::restored, std::move(lists), {}, engineFile));
            problem = "the stored engine was rebuilt: " + describe(engine.error());
        }
    }

    std::string unread;
    auto engine = ContentBlockerEngine::create(advancedJson(lists, readList, unread));
    if (!engine) {
        problem = describe(engine.error());
        return EngineHost(std::make_unique<ContentBlockerEngine>(emptyEngine()), Origin::built, std::move(lists), problem, {});
    }
    // The key goes last: a crash in between leaves an engine whose key does
    // not match, which the next start rebuilds. Without the key (a list
    // was not read), the next start rebuilds too.
    std::error_code error;
    fs::create_directories(cacheFolder, error);
    fs::remove(keyFile, error);
    fs::remove(imageFile, error);
    bool stored = writeFileAtomically(engineFile, engine->serialize());
    if (!stored || (unread.empty() && !writeFileAtomically(keyFile, key)))
        problem = "cannot write the engine cache in " + cacheFolder.string();
    if (!unread.empty())
        problem = unread + "; the engine is rebuilt at the next start";
    return withImage(EngineHost(std::make_unique<ContentBlockerEngine>(std::move(*engine)), Origin::built, std::move(lists), problem,
        stored ? engineFile : fs::path()));
}

EngineHost::EngineHost(std::unique_ptr<ContentBlockerEngine> engine, Origin origin, std::vector<ListFile> lists, std::string problem,
    fs::path storedFile)
    : m_engine(std::move(engine))
    , m_origin(origin)
    , m_lists(std::move(lists))
    , m_problem(std::move(problem))
    , m_storedFile(std::move(storedFile))
{
}

std::string EngineHost::serializedEngine() const
{
    return m_engine->serialize();
}

// These are defaulted here because the header only declares ContentBlockerEngine, while unique_ptr
// needs the complete type to delete it.
EngineHost::EngineHost(EngineHost&&) noexcept = default;
EngineHost& EngineHost::operator=(EngineHost&&) noexcept = default;
EngineHost::~EngineHost() = default;

PageInjection EngineHost::answerFor(std::string_view address) const
{
    return PageInjection::forAddress(*m_engine, address, m_allowedHosts);
}

std::size_t EngineHost::advancedRuleCount() const
{
    return m_engine->contentBlockerContainer().blockerRules().size();
}

} // namespace velmora::browser
