#pragma once

#include "ContentBlockerEngine/ContentBlockerContainer.h"
#include "ContentBlockerEngine/EngineErrors.h"
#include "ContentBlockerEngine/JsonCursor.h"

#include <expected>
#include <optional>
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
//
// A text as serialize() writes it (container before version, rules before
// the index) can be read in one pass instead, with readInOrder(); when that
// gives nothing, the steps above tell what is wrong.
class StoredEngineReader {
public:
    explicit StoredEngineReader(std::string_view text);

    struct Stored {
        std::string version;
        ContentBlockerContainer container;
    };
    // The whole engine in one pass; nothing when the text is not in the
    // written order or has any fault (the reader is then spent: make a new one).
    std::optional<Stored> readInOrder();

    // Checks the whole text once and finds the members of the top-level
    // object and of its container (the last one of each name counts).
    std::expected<void, JsonReaderError> scan();
    std::expected<std::string, JsonReaderError> version();
    std::expected<ContentBlockerContainer, JsonReaderError> container();

    // A text that holds only a container, or only an index, named `path` in
    // messages (ContentBlockerContainer::fromStored, NetworkEngine::fromStored).
    static std::expected<ContentBlockerContainer, JsonReaderError> readContainer(std::string_view text, std::string_view path);
    static std::expected<NetworkEngine, JsonReaderError> readIndex(std::string_view text, std::size_t ruleCount, std::string_view path);

private:
    bool scanContainer();
    bool readIndex(NetworkEngine& index, std::size_t ruleCount, std::string_view path);
    template <typename Path, typename Append>
    bool readPositions(std::size_t ruleCount, const Path& path, Append&& append);
    bool readTable(engine::PositionTable& table, std::size_t ruleCount, const std::string& path);
    template <typename Value, typename ReadValue>
    bool readMap(engine::U32Map<Value>& map, const std::string& path, ReadValue&& readValue);

    JsonCursor cursor_;
    std::string containerPath_ = "contentBlockerContainer";
    static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
    std::size_t versionOffset_ = kAbsent;
    std::size_t containerOffset_ = kAbsent;
    std::size_t rulesOffset_ = kAbsent;
    std::size_t indexOffset_ = kAbsent;
};

// Reads the stored rule at the cursor (see BlockerRule::appendJson); it is
// named in messages as `parent` followed by "[index]", or as `parent` alone
// when `index` is kNoIndex. False when the cursor has failed.
inline constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);
bool readStoredRule(JsonCursor& cursor, std::string_view parent, std::size_t index, BlockerRule& rule);

} // namespace velmora::engine
