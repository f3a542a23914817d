/*
 * Decodes a stored engine from JSON: a version text and a container of rules with the index over
 * them. There are two ways through it. readInOrder decodes in one pass and gives up if the index
 * comes before the rules; scan first notes where the values start, and version and container then
 * seek back to them, so the order in the text doesn't matter but scan has to run first. Both ways
 * end in the same readers for rules and index, which check each position against the number of
 * rules. Errors gather in the shared cursor, and the public calls of the second way hand them on.
 */
#include "ContentBlockerEngine/StoredEngineReader.h"

#include "ContentBlockerEngine/JsonRead.h"

namespace velmora::engine {

using namespace std::string_view_literals;

namespace {

constexpr std::string_view kContainer = "contentBlockerContainer";
constexpr std::string_view kRules = "contentBlockerContainer.blockerRules";

// For error messages: path "a.b" and index 3 give "a.b[3]".
std::string itemPath(std::string_view path, std::size_t index)
{
    return concat(path, "[", index, "]");
}

// For use once the cursor has failed, as it hands on the error the cursor holds.
template <typename T>
std::expected<T, JsonReaderError> failure(const JsonCursor& cursor)
{
    return std::unexpected(cursor.error());
}

} // namespace

StoredEngineReader::StoredEngineReader(std::string_view text)
    : cursor_(text)
{
}

// Gives nothing both for broken text and for sound text in another order, and doesn't say which.
// That is why the paths passed to the cursor here can be empty.
std::optional<StoredEngineReader::Stored> StoredEngineReader::readInOrder()
{
    std::optional<std::string> version;
    std::optional<std::vector<BlockerRule>> rules;
    std::optional<NetworkEngine> index;
    bool read = cursor_.readObject("", [&](std::string_view key) {
        if (key == "version"sv) {
            // A repeated key starts from an empty text, so the last version counts.
            version.emplace();
            return cursor_.peekKind() == JsonCursor::Kind::string && cursor_.readString(*version);
        }
        if (key != kContainer)
            return cursor_.skipValue();
        // A repeated container starts afresh, so the rules of one are not paired with the index of
        // another.
        rules.reset();
        index.reset();
        return cursor_.readObject("", [&](std::string_view member) {
            if (member == "blockerRules"sv) {
                rules.emplace();
                // An index read earlier was checked against the rules now being replaced, so
                // another has to follow these.
                index.reset();
                return cursor_.readArray("", [&](std::size_t item) {
                    rules->emplace_back();
                    return readStoredRule(cursor_, kRules, item, rules->back());
                });
            }
            if (member == "networkEngine"sv) {
                // The positions are checked against the rules: they must come first.
                if (!rules)
                    return false;
                index.emplace();
                return readIndex(*index, rules->size(), "contentBlockerContainer.networkEngine");
            }
            return cursor_.skipValue();
        });
    });
    // Text after the closing brace is refused too, as is a text that lacks the version, the rules
    // or the index.
    if (!read || cursor_.failed() || !cursor_.atEnd() || !version || !rules || !index)
        return std::nullopt;
    return Stored { std::move(*version), ContentBlockerContainer(std::move(*rules), std::move(*index)) };
}

// Walks the whole text once and decodes none of the values. A key given twice leaves the offset of
// its last value.
std::expected<void, JsonReaderError> StoredEngineReader::scan()
{
    cursor_.readObject("", [this](std::string_view key) {
        if (key == "version"sv) {
            versionOffset_ = cursor_.offset();
            return cursor_.skipValue();
        }
        if (key != kContainer)
            return cursor_.skipValue();
        return scanContainer();
    });
    // Asked only when nothing has failed yet, so an earlier error is the one reported.
    if (!cursor_.failed() && !cursor_.atEnd())
        cursor_.syntaxError("the end of the text");
    if (cursor_.failed())
        return failure<void>(cursor_);
    return {};
}

bool StoredEngineReader::scanContainer()
{
    containerOffset_ = cursor_.offset();
    // Offsets from an earlier container of the same text must not survive into this one.
    rulesOffset_ = kAbsent;
    indexOffset_ = kAbsent;
    // A value of the wrong kind is passed over here without an error: its offset is noted, and
    // container() reports the mismatch when it is asked for.
    if (cursor_.peekKind() != JsonCursor::Kind::object)
        return cursor_.skipValue();
    return cursor_.readObject("", [this](std::string_view member) {
        if (member == "blockerRules"sv)
            rulesOffset_ = cursor_.offset();
        else if (member == "networkEngine"sv)
            indexOffset_ = cursor_.offset();
        return cursor_.skipValue();
    });
}

// Here the text is the container itself, not an object holding one, so scanContainer stands in for
// scan and the path serves error messages.
std::expected<ContentBlockerContainer, JsonReaderError> StoredEngineReader::readContainer(std::string_view text, std::string_view path)
{
    StoredEngineReader reader(text);
    reader.containerPath_ = path;
    // The last operand is there for its effect: it records the error for text left over after the
    // value.
    if (!reader.scanContainer() || (!reader.cursor_.atEnd() && !reader.cursor_.syntaxError("the end of the text")))
        return failure<ContentBlockerContainer>(reader.cursor_);
    return reader.container();
}

std::expected<NetworkEngine, JsonReaderError> StoredEngineReader::readIndex(std::string_view text, std::size_t ruleCount, std::string_view path)
{
    StoredEngineReader reader(text);
    if (!reader.cursor_.skipValue() || (!reader.cursor_.atEnd() && !reader.cursor_.syntaxError("the end of the text")))
        return failure<NetworkEngine>(reader.cursor_);
    // The first pass went over the whole text, so broken syntax or leftover text is reported ahead
    // of any fault in the index's content. This second pass decodes.
    reader.cursor_.seek(0);
    NetworkEngine index;
    if (!reader.readIndex(index, ruleCount, path))
        return failure<NetworkEngine>(reader.cursor_);
    return index;
}

std::expected<std::string, JsonReaderError> StoredEngineReader::version()
{
    if (versionOffset_ == kAbsent)
        return std::unexpected(keyNotFound("version"));
    // The cursor stands wherever the last call left it, so each getter seeks before it reads, and
    // they can be called in either order.
    cursor_.seek(versionOffset_);
    if (cursor_.peekKind() != JsonCursor::Kind::string) {
        cursor_.typeMismatch("version", "a string");
        return failure<std::string>(cursor_);
    }
    std::string version;
    if (!cursor_.readString(version))
        return failure<std::string>(cursor_);
    return version;
}

// Decodes the rules before the index whatever their order in the text, since the index's positions
// are checked against the number of rules. With the index stored first, the cursor jumps ahead to
// the rules and then back.
std::expected<ContentBlockerContainer, JsonReaderError> StoredEngineReader::container()
{
    if (containerOffset_ == kAbsent)
        return std::unexpected(keyNotFound(containerPath_));
    cursor_.seek(containerOffset_);
    if (cursor_.peekKind() != JsonCursor::Kind::object) {
        cursor_.typeMismatch(containerPath_, "an object");
        return failure<ContentBlockerContainer>(cursor_);
    }
    const std::string rulesPath = memberPath(containerPath_, "blockerRules");
    if (rulesOffset_ == kAbsent)
        return std::unexpected(keyNotFound(rulesPath));
    cursor_.seek(rulesOffset_);
    std::vector<BlockerRule> rules;
    // The result is not used: a failure shows in the cursor, which is asked next.
    cursor_.readArray(rulesPath, [&](std::size_t index) {
        rules.emplace_back();
        return readStoredRule(cursor_, rulesPath, index, rules.back());
    });
    if (cursor_.failed())
        return failure<ContentBlockerContainer>(cursor_);

    const std::string indexPath = memberPath(containerPath_, "networkEngine");
    if (indexOffset_ == kAbsent)
        return std::unexpected(keyNotFound(indexPath));
    cursor_.seek(indexOffset_);
    NetworkEngine index;
    if (!readIndex(index, rules.size(), indexPath))
        return failure<ContentBlockerContainer>(cursor_);
    return ContentBlockerContainer(std::move(rules), std::move(index));
}

// Hands each position to `append` as it is read, so positions ahead of a bad one have already been
// appended when this fails. `path` is a text or a function making one, and becomes text only when
// an error needs it.
template <typename Path, typename Append>
bool StoredEngineReader::readPositions(std::size_t ruleCount, const Path& path, Append&& append)
{
    return cursor_.readArray(path, [&](std::size_t item) {
        auto at = [&] { return itemPath(JsonCursor::pathText(path), item); };
        std::int64_t position = 0;
        if (!cursor_.readInteger(0, UINT32_MAX, position, at))
            return false;
        // With 3 rules the positions 0 to 2 pass; with none, only an empty list does.
        if (static_cast<std::uint64_t>(position) >= ruleCount)
            return cursor_.fail(invalidValue(at(),
                concat("position ", position, " is not below the rule count ", ruleCount)));
        append(static_cast<std::uint32_t>(position));
        return true;
    });
}

// The stored form is one flat array of keys and lists in turn: [7, [0, 2], 9, [1]] files 0 and 2
// under 7, and 1 under 9. Even items are keys, odd items the lists of the key before them.
bool StoredEngineReader::readTable(engine::PositionTable& table, std::size_t ruleCount, const std::string& path)
{
    table = {};
    // Lives outside the callback because a key and its list arrive in two separate calls.
    std::int64_t key = 0;
    std::size_t count = 0;
    bool read = cursor_.readArray(path, [&](std::size_t item) {
        count = item + 1;
        if (item % 2 == 0)
            return cursor_.readInteger(0, UINT32_MAX, key, [&] { return itemPath(path, item); });
        if (!readPositions(ruleCount, [&] { return itemPath(path, item); }, [&](std::uint32_t position) { table.append(position); }))
            return false;
        // Runs for an empty list too, which leaves the key present with an empty range. A key
        // stored again replaces its earlier list.
        table.closeList(static_cast<std::uint32_t>(key));
        return true;
    });
    // The last item was a key: [7, [0], 9] has a count of 3 and is refused.
    if (read && count % 2 != 0)
        return cursor_.fail(invalidValue(path, "a key without a value"));
    table.finishReading();
    return read;
}

// Reads the same flat layout of keys and values in turn as readTable, with `readValue` decoding
// the odd items. The last value of a repeated key stays.
template <typename Value, typename ReadValue>
bool StoredEngineReader::readMap(engine::U32Map<Value>& map, const std::string& path, ReadValue&& readValue)
{
    map = {};
    std::int64_t key = 0;
    std::size_t count = 0;
    Value value {};
    bool read = cursor_.readArray(path, [&](std::size_t item) {
        count = item + 1;
        if (item % 2 == 0)
            return cursor_.readInteger(0, UINT32_MAX, key, [&] { return itemPath(path, item); });
        if (!readValue(value, [&] { return itemPath(path, item); }))
            return false;
        map[static_cast<std::uint32_t>(key)] = std::move(value);
        return true;
    });
    if (read && count % 2 != 0)
        return cursor_.fail(invalidValue(path, "a key without a value"));
    return read;
}

// Takes the members in any order, skips keys it doesn't know and requires the five it does. On
// failure `index` may be partly filled, and the callers here drop it.
bool StoredEngineReader::readIndex(NetworkEngine& index, std::size_t ruleCount, std::string_view indexPath)
{
    const std::string path(indexPath);
    // Slot i stands for keys[i] further down: the two orders must stay the same, or the wrong key
    // is reported as missing.
    bool seen[5] = {};
    cursor_.readObject(path, [&](std::string_view key) {
        if (key == "shortcutLength"sv) {
            seen[0] = true;
            // The full range is let through so that 0 or a negative number gets the plainer
            // message below.
            if (!cursor_.readInteger(INT64_MIN, INT64_MAX, index.shortcutLength_, [&] { return memberPath(path, key); }))
                return false;
            if (index.shortcutLength_ < 1)
                return cursor_.fail(invalidValue(memberPath(path, key), "must be at least 1"));
            return true;
        }
        if (key == "domainsLookupTable"sv) {
            seen[1] = true;
            return readTable(index.domainsLookupTable_, ruleCount, memberPath(path, key));
        }
        if (key == "shortcutsLookupTable"sv) {
            seen[2] = true;
            return readTable(index.shortcutsLookupTable_, ruleCount, memberPath(path, key));
        }
        if (key == "shortcutsHistogram"sv) {
            seen[3] = true;
            return readMap(index.shortcutsHistogram_, memberPath(path, key), [&](std::int64_t& count, const auto& countPath) {
                return cursor_.readInteger(INT64_MIN, INT64_MAX, count, countPath);
            });
        }
        if (key == "otherRules"sv) {
            seen[4] = true;
            // Positions are appended, so without this a repeated key would join its two lists.
            index.otherRules_.clear();
            return readPositions(ruleCount, memberPath(path, key), [&](std::uint32_t position) { index.otherRules_.push_back(position); });
        }
        return cursor_.skipValue();
    });
    // Comes before the test for missing keys: reading stops at the first error, and keys after
    // that point would be reported as missing.
    if (cursor_.failed())
        return false;
    const char* keys[] = { "shortcutLength", "domainsLookupTable", "shortcutsLookupTable", "shortcutsHistogram", "otherRules" };
    for (std::size_t i = 0; i < 5; ++i)
        if (!seen[i])
            return cursor_.fail(keyNotFound(memberPath(path, keys[i])));
    return true;
}

// Fills `rule` in place from one JSON object. Only "type" is required; the optional fields that
// are absent keep what `rule` held, so callers pass a fresh one.
bool readStoredRule(JsonCursor& cursor_, std::string_view parent, std::size_t index, BlockerRule& rule)
{
    // With kNoIndex the parent is the rule's own path; otherwise index 4 gives the parent's path
    // followed by "[4]". It is a function so that the text is built for errors, not for each rule
    // read.
    auto path = [parent, index] { return index == kNoIndex ? std::string(parent) : itemPath(parent, index); };
    auto memberAt = [&path](std::string_view key) { return memberPath(path(), key); };
    bool hasType = false;

    auto readText = [&](std::optional<std::string>& field, std::string_view key) {
        // A null leaves the field unset, and also undoes a value from an earlier copy of the key.
        if (cursor_.takeNull()) {
            field.reset();
            return true;
        }
        if (cursor_.peekKind() != JsonCursor::Kind::string)
            return cursor_.typeMismatch(memberAt(key), "a string");
        field.emplace();
        return cursor_.readString(*field);
    };
    auto readList = [&](std::optional<std::vector<std::string>>& field, std::string_view key) {
        if (cursor_.takeNull()) {
            field.reset();
            return true;
        }
        // An empty array gives a list that is present but empty, which differs from the unset list
        // a null gives.
        field.emplace();
        return cursor_.readArray([&] { return memberAt(key); }, [&](std::size_t item) {
            if (cursor_.peekKind() != JsonCursor::Kind::string)
                return cursor_.typeMismatch(itemPath(memberAt(key), item), "a string");
            field->emplace_back();
            return cursor_.readString(field->back());
        });
    };

    cursor_.readObject(path, [&](std::string_view key) {
        if (key == "ifDomain"sv)
            return readList(rule.ifDomain, key);
        if (key == "urlFilter"sv)
            return readText(rule.urlFilter, key);
        if (key == "unlessDomain"sv)
            return readList(rule.unlessDomain, key);
        if (key == "shortcut"sv)
            return readText(rule.shortcut, key);
        if (key == "type"sv) {
            // Null is a mismatch here, unlike for the optional texts.
            if (cursor_.peekKind() != JsonCursor::Kind::string)
                return cursor_.typeMismatch(memberAt(key), "a string");
            hasType = true;
            return cursor_.readString(rule.type);
        }
        if (key == "css"sv)
            return readText(rule.css, key);
        if (key == "script"sv)
            return readText(rule.script, key);
        if (key == "scriptlet"sv)
            return readText(rule.scriptlet, key);
        if (key == "scriptletParam"sv)
            return readText(rule.scriptletParam, key);
        if (key == "resourceType"sv)
            return readList(rule.resourceType, key);
        return cursor_.skipValue();
    });
    // After an error "type" may just not have been reached, so its absence counts only when the
    // whole object was read.
    if (!cursor_.failed() && !hasType)
        cursor_.fail(keyNotFound(memberAt("type")));
    return !cursor_.failed();
}

} // namespace velmora::engine
