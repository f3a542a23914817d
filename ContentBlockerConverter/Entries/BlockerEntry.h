#pragma once

#include "ContentBlockerConverter/Entries/DomainList.h"
#include "ContentBlockerConverter/Entries/EntryActionType.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// One rule of the browser's declarative content-blocker format: a trigger
// (which requests or pages) and an action (what to do). Entries are values;
// the entry factory makes them, the compiler sorts and rewrites them and
// BlockerEntryEncoder writes them as JSON.
struct BlockerEntry {
    struct Trigger {
        std::optional<DomainList> ifDomain;                   // "if-domain"; "*" prefix = with subdomains
        std::optional<std::string> urlFilter;                 // "url-filter"; always set by the factory
        std::optional<DomainList> unlessDomain;               // "unless-domain"
        std::optional<std::string> shortcut;                  // "url-shortcut"
        std::optional<std::string> regex;                     // "regex": pattern text (hand encoder only)
        std::optional<std::vector<std::string>> loadType;     // "load-type"
        std::optional<std::vector<std::string>> resourceType; // "resource-type"
        std::optional<bool> caseSensitive;                    // "url-filter-is-case-sensitive"
        std::optional<std::vector<std::string>> loadContext;  // "load-context"

        friend bool operator==(const Trigger&, const Trigger&) = default;
    };

    struct Action {
        EntryActionType type = EntryActionType::block;
        std::optional<std::string> selector;
        std::optional<std::string> css;
        std::optional<std::string> script;
        std::optional<std::string> scriptlet;
        std::optional<std::string> scriptletParam;

        friend bool operator==(const Action&, const Action&) = default;
    };

    Trigger trigger;
    Action action;

    friend bool operator==(const BlockerEntry&, const BlockerEntry&) = default;
};

} // namespace velmora
