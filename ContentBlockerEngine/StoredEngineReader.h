#pragma once

#include "ContentBlockerEngine/ContentBlockerContainer.h"
#include "ContentBlockerEngine/EngineErrors.h"
#include "ContentBlockerEngine/JsonCursor.h"

#include <expected>
#include <string>
#include <string_view>

namespace velmora::engine {

// Reads the stored engine ({"contentBlockerContainer":{...},"version":"1"})
// straight from its text into rules and index tables, with the checks and
// messages of the document readers (BlockerRule::fromStored,
// NetworkEngine::fromStored, ContentBlockerContainer::fromStored). When a
// document has several faults, the one reported may differ, since this
// reader meets members in text order.
//
//   StoredEngineReader reader(text);
//   if (auto scanned = reader.scan(); !scanned) ...    // syntax, top-level shape
//   auto version = reader.version();                   // read first, without building the rest
//   auto container = reader.container();
class StoredEngineReader {
public:
    explicit StoredEngineReader(std::string_view text);

    // Checks the whole text once and finds the members of the top-level
    // object and of its container (the last one of each name counts).
    std::expected<void, JsonReaderError> scan();
    std::expected<std::string, JsonReaderError> version();
    std::expected<ContentBlockerContainer, JsonReaderError> container();

private:
    bool readRule(BlockerRule& rule, std::size_t index);
    bool readIndex(NetworkEngine& index, std::size_t ruleCount);
    template <typename Path>
    bool readPositions(NetworkEngine::Positions& positions, std::size_t ruleCount, const Path& path);
    template <typename Value, typename ReadValue>
    bool readMap(engine::U32Map<Value>& map, const std::string& path, ReadValue&& readValue);

    JsonCursor cursor_;
    static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
    std::size_t versionOffset_ = kAbsent;
    std::size_t containerOffset_ = kAbsent;
    std::size_t rulesOffset_ = kAbsent;
    std::size_t indexOffset_ = kAbsent;
};

} // namespace velmora::engine
