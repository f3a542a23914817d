#pragma once
// One filter list of a catalogue (SafariRuleItem) and one group of lists
// (SafariRuleList). Plain values: copies are independent.

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

struct SafariRuleItem {
    std::int64_t id = 0;      // names the list's files: <id>.txt, <id>.json
    std::string icon;         // image name; empty = "default_icon"
    std::string title;        // shown unchanged
    std::string description;  // shown unchanged
    std::int64_t count = 0;   // carried and stored back unchanged
    std::string url;          // where the rule text is downloaded from
    std::string name;         // carried and stored back unchanged
    bool open = false;        // switched on

    bool operator==(const SafariRuleItem&) const = default;
};

struct SafariRuleList {
    std::string title; // group name; header text "label_safari_title_" + title
    std::vector<SafariRuleItem> list;

    bool operator==(const SafariRuleList&) const = default;
};

using Catalogue = std::vector<SafariRuleList>;

// The list with this id is built in: shown as installed, without a switch.
inline constexpr std::int64_t builtInListId = 99;

} // namespace velmora
