#pragma once

#include "ContentBlockerEngine/BlockerRule.h"
#include "ContentBlockerEngine/EngineErrors.h"
#include "ContentBlockerEngine/JsonCursor.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora::engine {

// Reads the advanced-blocking JSON (an array of content-blocker entries in
// BlockerEntryEncoder's format) straight from its text into rules, in one
// pass with the engine's JsonCursor.
//
// An entry is judged as a whole, as a parsed document would be: the last of
// repeated members counts, and of several faults in one entry the one
// reported is the first in this order: the entry, its "trigger", its
// "action", the trigger's "if-domain", "url-filter", "unless-domain",
// "resource-type", the action's "type", "css", "script", "scriptlet",
// "scriptletParam", then the members the engine ignores (trigger
// "url-shortcut", "url-filter-is-case-sensitive", "load-type",
// "load-context", action "selector"), which are only checked for their type.
// A syntax fault anywhere in the text is reported before any fault of shape.

// Reads the entry at the cursor into `rule` (its shortcut derived); `path`
// names it in messages ("[3]"). False when the cursor has failed.
bool readEntry(JsonCursor& cursor, std::string_view path, BlockerRule& rule);

// Called for each rule as it is read, in order, with its position; an error
// it returns ends the read with that error (unless the text has a syntax
// fault, which wins).
using EntryCheck = std::function<std::optional<JsonReaderError>(const BlockerRule&, std::size_t)>;

// Every entry of `json`; `json` must be valid UTF-8.
std::expected<std::vector<BlockerRule>, JsonReaderError> readEntries(std::string_view json, const EntryCheck& check = {});

} // namespace velmora::engine
