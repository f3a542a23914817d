#pragma once

#include "ContentBlockerEngine/AnswerCache.h"
#include "ContentBlockerEngine/ContentBlockerContainer.h"
#include "ContentBlockerEngine/EngineErrors.h"
#include "ContentBlockerEngine/Url.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

// The advanced-blocking engine as an extension host sees it: built once from
// the converter's advanced-blocking JSON, it answers for a page address with
// the JSON of its BlockerData. Answers are cached per absolute address (a
// bounded least-recently-used cache), so a repeated lookup costs one probe.
//
//   auto engine = ContentBlockerEngine::create(advancedJson);
//   if (!engine)
//       return report(describe(engine.error()));
//   std::string answer = engine->getData(*Url::parse("https://example.org/page"));
//   std::string stored = engine->serialize();                // {"contentBlockerContainer":{...},"version":"1"}
//   auto again = ContentBlockerEngine::restore(stored);      // no rule is loaded again
//
// Lookups may run in parallel on one engine; the engine is otherwise
// immutable after creation or restoration, apart from its cache.
class ContentBlockerEngine {
public:
    static constexpr std::string_view currentVersion = "1";

    // A new engine (version "1", empty cache) over the rules of `json`; the
    // errors are those of ContentBlockerContainer::loadJson.
    static std::expected<ContentBlockerEngine, EngineFailure> create(std::string_view json,
        std::size_t cacheCapacity = AnswerCache::defaultCapacity);

    // The BlockerData JSON for the address, from the cache when it holds it.
    // Never fails: an invalid url-filter only keeps its rule from applying.
    std::string getData(const Url& url) const { return *answer(url); }
    // The same text, shared with the cache rather than copied: what a host
    // that looks up every page uses.
    AnswerCache::Answer answer(const Url& url) const;

    // The stored form: {"contentBlockerContainer":{...},"version":"1"}, one
    // line; the cache is not part of it.
    std::string serialize() const;

    // The engine's own restoring initializer: reads "version" first and fails
    // with EngineError::schemeError ("Version expected 1, but received 2")
    // when it is not this engine's version, then reads the container. The
    // restored engine starts with an empty cache.
    static std::expected<ContentBlockerEngine, EngineFailure> restore(std::string_view serialized,
        std::size_t cacheCapacity = AnswerCache::defaultCapacity);

    // The generic record decoding (what a decoder does when an engine record
    // is one field of a larger document): reads "contentBlockerContainer",
    // then "version", and keeps the stored version without comparing it.
    static std::expected<ContentBlockerEngine, EngineFailure> decode(std::string_view serialized,
        std::size_t cacheCapacity = AnswerCache::defaultCapacity);

    // The image: the stored form a process opens in place (EngineImage.h),
    // for this build only.
    std::string image() const;
    // Maps the image in `file` read-only and opens the engine over it: no
    // rule is parsed until a lookup needs it. Fails with a JsonReaderError
    // ("engine image: ...") for a file that cannot be read or is not an
    // image of this build, and like restore() for another version.
    static std::expected<ContentBlockerEngine, EngineFailure> openImage(const std::filesystem::path& file,
        std::size_t cacheCapacity = AnswerCache::defaultCapacity);

    const std::string& version() const { return version_; }
    const ContentBlockerContainer& contentBlockerContainer() const { return container_; }

    // Addresses whose answers the cache holds now.
    std::size_t cachedAnswerCount() const { return cache_->size(); }
    // Lookups that walked the rules (the cache did not have the answer).
    std::uint64_t computedAnswerCount() const { return computedAnswers_->load(std::memory_order_relaxed); }

private:
    ContentBlockerEngine(ContentBlockerContainer container, std::string version, std::size_t cacheCapacity);

    ContentBlockerContainer container_;
    std::string version_;
    std::unique_ptr<AnswerCache> cache_;
    std::unique_ptr<std::atomic<std::uint64_t>> computedAnswers_;
};

// The engine's public interface: creation from JSON text, restoration from
// the stored form, and the per-address answer.
template <typename Engine>
concept ContentBlockerEngineProtocol = requires(std::string_view text, const Url& url, const Engine& engine) {
    { Engine::create(text) } -> std::same_as<std::expected<Engine, EngineFailure>>;
    { Engine::restore(text) } -> std::same_as<std::expected<Engine, EngineFailure>>;
    { engine.getData(url) } -> std::same_as<std::string>;
};

static_assert(ContentBlockerEngineProtocol<ContentBlockerEngine>);

} // namespace velmora
