/*
 * Answers page addresses from a container of blocker rules and keeps finished answers in a cache,
 * so a repeated address can skip the matching. An engine is built from rule JSON, from serialized
 * text or from an image file, and each route ends in the same constructor with a container, a
 * version and a cache capacity. A failure on the way is returned as an error and no engine is
 * built.
 */
#include "ContentBlockerEngine/ContentBlockerEngine.h"

#include "ContentBlockerEngine/EngineImage.h"
#include "ContentBlockerEngine/StoredEngineReader.h"
#include "Text/JsonText.h"

namespace velmora {

// The counter is held through a pointer because std::atomic cannot be moved, while engines are
// returned by value. The pointers also let the const answer() change the cache and the counter.
ContentBlockerEngine::ContentBlockerEngine(ContentBlockerContainer container, std::string version, std::size_t cacheCapacity)
    : container_(std::move(container))
    , version_(std::move(version))
    , cache_(std::make_unique<AnswerCache>(cacheCapacity))
    , computedAnswers_(std::make_unique<std::atomic<std::uint64_t>>(0))
{
}

std::expected<ContentBlockerEngine, EngineFailure> ContentBlockerEngine::create(std::string_view json, std::size_t cacheCapacity)
{
    ContentBlockerContainer container;
    if (auto loaded = container.loadJson(json); !loaded)
        return std::unexpected(loaded.error());
    return ContentBlockerEngine(std::move(container), std::string(currentVersion), cacheCapacity);
}

AnswerCache::Answer ContentBlockerEngine::answer(const Url& url) const
{
    const std::string& key = url.absoluteString();
    // The hash is computed once and serves both the search and the insertion.
    const std::size_t hash = AnswerCache::hashOf(key);
    if (AnswerCache::Answer cached = cache_->find(key, hash))
        return cached;
    // Counts computed answers, not requests. Two threads that miss on the same address at once may
    // both compute and both count. Relaxed order suffices, as no other data depends on the
    // counter.
    computedAnswers_->fetch_add(1, std::memory_order_relaxed);
    AnswerCache::Answer computed = container_.sharedBlockerDataJson(url);
    cache_->insert(key, hash, computed);
    return computed;
}

std::string ContentBlockerEngine::serialize() const
{
    std::string out;
    out.append("{\"contentBlockerContainer\":");
    container_.appendJson(out);
    out.append(",\"version\":\"");
    // The version is escaped because decode() takes over whatever text was stored.
    json::appendEscaped(out, version_);
    out.append("\"}");
    return out;
}

std::expected<ContentBlockerEngine, EngineFailure> ContentBlockerEngine::restore(std::string_view serialized, std::size_t cacheCapacity)
{
    // This is how a host starts: one pass over a text as serialize() wrote it.
    if (auto stored = engine::StoredEngineReader(serialized).readInOrder()) {
        // A version mismatch ends here; only a failed in-order read goes on to the scan.
        if (stored->version != currentVersion)
            return std::unexpected(EngineError::schemeError("Version expected " + std::string(currentVersion) + ", but received " + stored->version));
        return ContentBlockerEngine(std::move(stored->container), std::move(stored->version), cacheCapacity);
    }
    // Otherwise the version first, then the container, each found wherever it is.
    engine::StoredEngineReader reader(serialized);
    if (auto scanned = reader.scan(); !scanned)
        return std::unexpected(scanned.error());
    auto version = reader.version();
    if (!version)
        return std::unexpected(version.error());
    // Checked before the container is read, so text of another version reports the version and not
    // a fault in its container.
    if (*version != currentVersion)
        return std::unexpected(EngineError::schemeError("Version expected " + std::string(currentVersion) + ", but received " + *version));
    auto container = reader.container();
    if (!container)
        return std::unexpected(container.error());
    return ContentBlockerEngine(std::move(*container), std::move(*version), cacheCapacity);
}

std::string ContentBlockerEngine::image() const
{
    return engine::EngineImage::write(container_, version_);
}

std::expected<ContentBlockerEngine, EngineFailure> ContentBlockerEngine::openImage(const std::filesystem::path& file, std::size_t cacheCapacity)
{
    auto mapped = engine::MappedFile::open(file);
    if (!mapped)
        return std::unexpected(JsonReaderError { "engine image: " + mapped.error() });
    // Taken before the call, since the order in which arguments are evaluated is unspecified and
    // the mapping is moved in the same call.
    std::string_view bytes = (*mapped)->bytes();
    auto opened = engine::EngineImage::open(std::move(*mapped), bytes);
    if (!opened)
        return std::unexpected(opened.error());
    if (opened->version != currentVersion)
        return std::unexpected(EngineError::schemeError("Version expected " + std::string(currentVersion) + ", but received " + opened->version));
    return ContentBlockerEngine(std::move(opened->container), std::move(opened->version), cacheCapacity);
}

// Unlike restore(), compares no version and keeps the stored one. The container is read first, so
// its failure is reported ahead of the version's.
std::expected<ContentBlockerEngine, EngineFailure> ContentBlockerEngine::decode(std::string_view serialized, std::size_t cacheCapacity)
{
    engine::StoredEngineReader reader(serialized);
    if (auto scanned = reader.scan(); !scanned)
        return std::unexpected(scanned.error());
    auto container = reader.container();
    if (!container)
        return std::unexpected(container.error());
    auto version = reader.version();
    if (!version)
        return std::unexpected(version.error());
    return ContentBlockerEngine(std::move(*container), std::move(*version), cacheCapacity);
}

} // namespace velmora
