#include "ContentBlockerEngine/ContentBlockerEngine.h"

#include "ContentBlockerConverter/Support/JsonText.h"
#include "ContentBlockerEngine/JsonRead.h"
#include "ContentBlockerEngine/StoredEngineReader.h"

namespace velmora {

using engine::Json;

namespace {

std::expected<ContentBlockerContainer, JsonReaderError> readContainer(const Json& record)
{
    auto it = record.find("contentBlockerContainer");
    if (it == record.end())
        return std::unexpected(engine::keyNotFound("contentBlockerContainer"));
    return ContentBlockerContainer::fromStored(*it, "contentBlockerContainer");
}

} // namespace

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

std::string ContentBlockerEngine::getData(const Url& url) const
{
    const std::string& key = url.absoluteString();
    if (std::optional<std::string> cached = cache_->find(key))
        return std::move(*cached);
    computedAnswers_->fetch_add(1, std::memory_order_relaxed);
    std::string answer = container_.getBlockerData(url).toJson();
    cache_->insert(key, answer);
    return answer;
}

std::string ContentBlockerEngine::serialize() const
{
    std::string out;
    out.append("{\"contentBlockerContainer\":");
    container_.appendJson(out);
    out.append(",\"version\":\"");
    json::appendEscaped(out, version_);
    out.append("\"}");
    return out;
}

std::expected<ContentBlockerEngine, EngineFailure> ContentBlockerEngine::restore(std::string_view serialized, std::size_t cacheCapacity)
{
    // Straight from the text: this is how a host starts, so it skips the document.
    engine::StoredEngineReader reader(serialized);
    if (auto scanned = reader.scan(); !scanned)
        return std::unexpected(scanned.error());
    auto version = reader.version();
    if (!version)
        return std::unexpected(version.error());
    if (*version != currentVersion)
        return std::unexpected(EngineError::schemeError("Version expected " + std::string(currentVersion) + ", but received " + *version));
    auto container = reader.container();
    if (!container)
        return std::unexpected(container.error());
    return ContentBlockerEngine(std::move(*container), std::move(*version), cacheCapacity);
}

std::expected<ContentBlockerEngine, EngineFailure> ContentBlockerEngine::restoreRecord(const Json& record, std::size_t cacheCapacity)
{
    if (!record.is_object())
        return std::unexpected(engine::typeMismatch("", "an object", record));
    auto version = engine::requiredText(record, "version", "");
    if (!version)
        return std::unexpected(version.error());
    if (*version != currentVersion)
        return std::unexpected(EngineError::schemeError("Version expected " + std::string(currentVersion) + ", but received " + *version));
    auto container = readContainer(record);
    if (!container)
        return std::unexpected(container.error());
    return ContentBlockerEngine(std::move(*container), std::move(*version), cacheCapacity);
}

std::expected<ContentBlockerEngine, EngineFailure> ContentBlockerEngine::decode(const Json& record, std::size_t cacheCapacity)
{
    if (!record.is_object())
        return std::unexpected(engine::typeMismatch("", "an object", record));
    auto container = readContainer(record);
    if (!container)
        return std::unexpected(container.error());
    auto version = engine::requiredText(record, "version", "");
    if (!version)
        return std::unexpected(version.error());
    return ContentBlockerEngine(std::move(*container), std::move(*version), cacheCapacity);
}

} // namespace velmora
