#pragma once

#include "ContentBlockerEngine/EngineErrors.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A rule's action "type" as the lookup uses it, read once when the rule
// arrives; the text itself stays in the rule (and in the stored form).
enum class ActionType : std::uint8_t { script, cssExtended, cssInject, scriptlet, ignorePreviousRules, other };

// "script", "css-extended", "css-inject", "scriptlet", "ignore-previous-rules";
// any other text is ActionType::other.
ActionType actionTypeOf(std::string_view type);

// One advanced-blocking rule: the parts of a content-blocker entry that the
// engine needs, plus the shortcut that the index files it under. Rules are
// values; the container keeps them in input order and the index refers to
// them by position.
//
// The url-filter's compiled expression is not part of the record: the
// container compiles it on first use and keeps it per position for the
// engine's lifetime (see ContentBlockerContainer).
struct BlockerRule {
    std::optional<std::vector<std::string>> ifDomain {};     // trigger "if-domain"
    std::optional<std::string> urlFilter {};                 // trigger "url-filter"
    std::optional<std::vector<std::string>> unlessDomain {}; // trigger "unless-domain"
    std::optional<std::string> shortcut {};                  // derived from urlFilter, never read from the entry
    std::string type {};                                     // action "type"
    std::optional<std::string> css {};                       // action "css"
    std::optional<std::string> script {};                    // action "script"
    std::optional<std::string> scriptlet {};                 // action "scriptlet"
    std::optional<std::string> scriptletParam {};            // action "scriptletParam"
    std::optional<std::vector<std::string>> resourceType {}; // trigger "resource-type"

    // Whether this exception covers the page itself, and so every rule
    // before it: its trigger names no resource type, or names "document".
    // An exception about scripts, say, concerns the page's script requests,
    // not what is applied to the page.
    bool coversPage() const;

    // A rule from one entry of the advanced-blocking JSON (the format of
    // BlockerEntryEncoder), with its shortcut derived. `path` names the entry
    // in error messages ("[3]"). The entry's "url-shortcut", case
    // sensitivity, load type, load context and "selector" are checked for
    // their type and otherwise ignored (see EntryReader.h).
    static std::expected<BlockerRule, JsonReaderError> fromEntry(std::string_view json, std::string_view path);

    // The stored form: one compact object with the keys "ifDomain",
    // "urlFilter", "unlessDomain", "shortcut", "type", "css", "script",
    // "scriptlet", "scriptletParam", "resourceType" in that order; absent
    // fields are omitted, "type" is always written. A stored rule without
    // "resourceType" names no resource type.
    void appendJson(std::string& out) const;
    // Reads the stored form back as it stands (the shortcut is not derived again).
    static std::expected<BlockerRule, JsonReaderError> fromStored(std::string_view json, std::string_view path);

    friend bool operator==(const BlockerRule&, const BlockerRule&) = default;
};

// The shortcut of a url-filter: the longest literal piece of it, lower-cased,
// that every matching address must contain (compared against the lower-cased
// address). Nothing for an absent or empty filter, ".*", "^[htpsw]+://", or
// when the piece has fewer than 2 Unicode scalars.
//
//   shortcutForUrlFilter("||ads.example.org^")  -> "ads.example.org"
//   shortcutForUrlFilter("/banner\\d+\\.js/")   -> "banne"
std::optional<std::string> shortcutForUrlFilter(const std::optional<std::string>& urlFilter);

} // namespace velmora
