#pragma once

#include "ContentBlockerEngine/BlockerRule.h"
#include "ContentBlockerEngine/EngineErrors.h"
#include "ContentBlockerEngine/PositionTable.h"
#include "ContentBlockerEngine/U32Map.h"
#include "ContentBlockerEngine/Url.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

namespace engine {
class StoredEngineReader;
class EngineImage;
}

// The index over a container's rules: it keeps a lookup from examining every
// rule for every address. Each rule's position is filed in exactly one place:
// under one window (a run of `shortcutLength` characters) of its shortcut,
// under each of its permitted domains, or in the list of rules that every
// lookup examines. For an address it returns the positions of the rules that
// may apply; the container then checks those exactly.
//
//   NetworkEngine index;                 // shortcut length 5, empty tables
//   index.addRules(rules);               // positions = indexes into `rules`
//   std::vector<std::uint32_t> candidates = index.matchRules(*Url::parse("https://a.example.com/ads"));
class NetworkEngine {
public:
    using Positions = std::vector<std::uint32_t>;
    using PositionTable = engine::PositionTable;
    using Histogram = engine::U32Map<std::int64_t>;

    static constexpr std::int64_t defaultShortcutLength = 5;

    explicit NetworkEngine(std::int64_t shortcutLength = defaultShortcutLength);

    // djb2 over Unicode scalars: 5381, then hash * 33 + scalar for each
    // scalar, wrapping at 32 bits; 0 for the empty text.
    static std::uint32_t lookupHash(std::string_view text);

    // Files every rule under its 0-based position in `rules`.
    void addRules(std::span<const BlockerRule> rules);

    // Shortcuts that every address starts with ("http", "ws:", ...): filing a
    // rule under one would make it a candidate everywhere.
    static bool isAnyUrlShortcut(std::string_view shortcut);

    // Candidates for an address, possibly repeated: shortcut candidates of its
    // absolute string, domain candidates of its host, then every other rule.
    Positions matchRules(const Url& url) const;
    // The same, appended to `out`.
    void matchRules(const Url& url, Positions& out) const;
    // Appends the lists filed under every window of `text` (case kept).
    void matchShortcuts(std::string_view text, Positions& out) const;
    // Appends the lists filed under every domain suffix of `host`, from the
    // top-level piece up to the whole host.
    void matchDomains(std::string_view host, Positions& out) const;

    std::int64_t shortcutLength() const { return shortcutLength_; }
    const PositionTable& domainsLookupTable() const { return domainsLookupTable_; }
    const PositionTable& shortcutsLookupTable() const { return shortcutsLookupTable_; }
    const Histogram& shortcutsHistogram() const { return shortcutsHistogram_; }
    const Positions& otherRules() const { return otherRules_; }

    // The stored form, one compact object:
    //   {"shortcutLength":5,"domainsLookupTable":[hash,[positions],...],
    //    "shortcutsLookupTable":[...],"shortcutsHistogram":[hash,count,...],"otherRules":[positions]}
    // Each map is an array alternating key and value, in ascending key order.
    void appendJson(std::string& out) const;
    // Reads the stored form as it stands. Every position must be smaller than
    // `ruleCount` and the shortcut length at least 1: a lookup may then trust
    // the tables. A key repeated in a map keeps its last value.
    static std::expected<NetworkEngine, JsonReaderError> fromStored(std::string_view json, std::size_t ruleCount, std::string_view path);

    friend bool operator==(const NetworkEngine&, const NetworkEngine&) = default;

private:
    friend class engine::StoredEngineReader;
    friend class engine::EngineImage;

    using Filings = std::vector<PositionTable::Filing>;
    bool addRuleToShortcutsTable(const BlockerRule& rule, std::uint32_t position, Filings& filings);
    bool addRuleToDomainsTable(const BlockerRule& rule, std::uint32_t position, Filings& filings);

    std::int64_t shortcutLength_;
    PositionTable domainsLookupTable_;
    PositionTable shortcutsLookupTable_;
    Histogram shortcutsHistogram_;
    Positions otherRules_;
};

} // namespace velmora
