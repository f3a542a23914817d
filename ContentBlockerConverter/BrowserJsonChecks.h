#pragma once

// Test support: what the browser's content-blocker parser and compiler
// demand of an entry, checked on its JSON, apart from the converter's own
// checks (Entries/BrowserRequirements, Entries/SharedUrlFilters), for the
// property tests and the fuzz targets:
//
//   if (std::string why = browserRefusalOfJson(entry); !why.empty()) ...
//
// A non-empty url-filter the browser parses (SafariRegex's subset, no class
// range backwards) and compiles in time (printable ASCII, at most
// kMaximumUrlFilterBytes, kMaximumUrlFilterQuantifiers quantifiers), at most
// one condition (the engine's own entries may hold an if-domain and an
// unless-domain list together), no empty condition list, domains that are
// host names.

#include "ContentBlockerConverter/Compilation/SafariRegex.h"
#include "ContentBlockerConverter/Entries/BrowserRequirements.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace velmora::testing {

// Whether a character class of `filter` holds a range whose ends, each a
// byte or an escaped byte, are out of order ("[z-a]").
inline bool hasBackwardsRange(std::string_view filter)
{
    // In a class: the last member, and whether a "-" after it asks for a
    // range's end, or it ended a range (a "-" after it is then a member).
    enum class Last { none, member, awaitingEnd, rangeEnd };
    Last last = Last::none;
    unsigned char low = 0;
    bool inClass = false;
    for (std::size_t i = 0; i < filter.size(); ++i) {
        char c = filter[i];
        const bool escaped = c == '\\' && i + 1 < filter.size();
        if (escaped)
            c = filter[++i];
        if (!inClass) {
            inClass = !escaped && c == '[';
            last = Last::none;
            if (inClass && i + 1 < filter.size() && filter[i + 1] == '^')
                ++i;
            continue;
        }
        if (!escaped && c == ']') {
            inClass = false;
        } else if (!escaped && c == '-' && last == Last::member && i + 1 < filter.size() && filter[i + 1] != ']') {
            last = Last::awaitingEnd;
        } else if (last == Last::awaitingEnd) {
            if (low > static_cast<unsigned char>(c))
                return true;
            last = Last::rangeEnd;
        } else {
            low = static_cast<unsigned char>(c);
            last = Last::member;
        }
    }
    return false;
}

// Entries of the advanced output the engine alone reads: it takes an
// if-domain and an unless-domain list together.
inline bool isForEngineOnly(const nlohmann::json& entry)
{
    if (!entry.contains("action") || !entry["action"].is_object() || !entry["action"].contains("type") || !entry["action"]["type"].is_string())
        return false;
    const std::string type = entry["action"]["type"].get<std::string>();
    return type == "script" || type == "scriptlet" || type == "css-inject" || type == "css-extended";
}

// Why the browser would refuse the list for this entry (its JSON), or the
// empty text.
inline std::string browserRefusalOfJson(const nlohmann::json& entry)
{
    if (!entry.is_object() || !entry.contains("trigger") || !entry["trigger"].is_object())
        return "no trigger: " + entry.dump();
    const auto& trigger = entry["trigger"];
    const std::string text = entry.dump();
    if (!trigger.contains("url-filter") || !trigger["url-filter"].is_string() || trigger["url-filter"].get<std::string>().empty())
        return "no url-filter: " + text;
    const std::string urlFilter = trigger["url-filter"].get<std::string>();
    if (urlFilter.size() > kMaximumUrlFilterBytes)
        return "url-filter too long: " + text.substr(0, 200);
    if (auto supported = SafariRegex::isRegexSupported(urlFilter); !supported)
        return supported.error().description() + ": " + text;
    std::size_t quantifiers = 0;
    bool inBrackets = false;
    for (std::size_t i = 0; i < urlFilter.size(); ++i) {
        const auto c = static_cast<unsigned char>(urlFilter[i]);
        if (c < 0x20 || c >= 0x7f)
            return "control byte in url-filter: " + text;
        if (c == '\\')
            ++i;
        else if (c == '[' || c == ']')
            inBrackets = c == '[';
        else
            quantifiers += !inBrackets && (c == '*' || c == '+' || c == '?');
    }
    if (quantifiers > kMaximumUrlFilterQuantifiers)
        return "too many quantifiers: " + text;
    if (hasBackwardsRange(urlFilter))
        return "class range out of order: " + text;
    int conditions = 0;
    for (const char* key : { "if-domain", "unless-domain", "if-top-url", "unless-top-url" }) {
        if (!trigger.contains(key))
            continue;
        ++conditions;
        if (!trigger[key].is_array() || trigger[key].empty())
            return std::string("empty ") + key + ": " + text;
        for (const auto& domain : trigger[key]) {
            if (!domain.is_string())
                return "domain not a text: " + text;
            std::string_view name = domain.get_ref<const std::string&>();
            if (name.starts_with('*'))
                name.remove_prefix(1);
            if (name.empty() || name.size() > kMaximumDomainBytes)
                return "empty or long domain: " + text;
            for (char c : name)
                if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_'))
                    return "domain not a host name: " + text;
        }
    }
    if (conditions > 1 && !(conditions == 2 && trigger.contains("if-domain") && trigger.contains("unless-domain") && isForEngineOnly(entry)))
        return "more than one condition: " + text;
    return {};
}

} // namespace velmora::testing
