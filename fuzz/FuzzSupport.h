#pragma once

// Shared by the fuzz targets: options taken from the first bytes of an
// input, and the properties every conversion result must have whatever the
// input was. A broken property aborts with a message, so libFuzzer keeps the
// input as a crash.

#include "ContentBlockerConverter/AdvancedBlockingFormat.h"
#include "ContentBlockerConverter/BrowserJsonChecks.h"
#include "ContentBlockerConverter/Compilation/ConversionResult.h"
#include "ContentBlockerConverter/Entries/SharedUrlFilters.h"
#include "ContentBlockerConverter/Support/SafariVersion.h"
#include "Text/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora::fuzz {

[[noreturn]] inline void fail(std::string_view what, std::string_view detail = {})
{
    std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty())
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(std::min<std::size_t>(detail.size(), 2000)), detail.data());
    std::abort();
}

inline void require(bool condition, std::string_view what, std::string_view detail = {})
{
    if (!condition)
        fail(what, detail);
}

// The same with an entry as the detail, written out only on failure: checks
// run per entry and per character, and a list can hold thousands of entries.
inline void requireOfEntry(bool condition, std::string_view what, const nlohmann::json& entry)
{
    if (!condition)
        fail(what, entry.dump());
}

// Reads option bytes from the front of an input; missing bytes read as 0.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte()
    {
        if (offset_ >= size_)
            return 0;
        return data_[offset_++];
    }
    std::string_view rest() const
    {
        return offset_ >= size_ ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data_) + offset_, size_ - offset_);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// Every member, plus numbers around the feature gates and odd ones.
inline SafariVersion versionFrom(std::uint8_t selector)
{
    switch (selector % 12) {
    case 0: return SafariVersion::safari11();
    case 1: return SafariVersion::safari12();
    case 2: return SafariVersion::safari13();
    case 3: return SafariVersion::safari14();
    case 4: return SafariVersion::safari15();
    case 5: return SafariVersion::safari16();
    case 6: return SafariVersion::safari16_4();
    case 7: return SafariVersion::safari16_4Plus(17.0 + selector / 12);
    case 8: return SafariVersion::safari16_4Plus(14.5);
    case 9: return SafariVersion::fromNumber(static_cast<double>(selector) / 10.0);
    case 10: return SafariVersion::fromNumber(16.4);
    default: return SafariVersion::fromNumber(15.0 + static_cast<double>(selector % 7) / 4.0);
    }
}

// Lines as convertArray receives them: split at line feeds, no terminators.
inline std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// What the browser's parser and compiler demand of an entry: it refuses the
// whole list for one that breaks it (or aborts, or stalls compiling it).
// Entries only the advanced-blocking engine reads may hold an if-domain and
// an unless-domain list together (testing::isForEngineOnly).
inline void checkBrowserRequirements(const nlohmann::json& entry)
{
    const std::string refusal = testing::browserRefusalOfJson(entry);
    require(refusal.empty(), "the browser takes every entry", refusal);
}

// A JSON text of content-blocker entries: valid JSON (so valid UTF-8), an
// array whose every element has a trigger with a "url-filter" text and an
// action with a "type" text, and that the browser takes. Returns the number
// of entries.
inline std::size_t checkEntriesJson(std::string_view json, std::string_view name)
{
    nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    require(!document.is_discarded(), "the JSON text parses", std::string(name) + ": " + std::string(json.substr(0, 2000)));
    require(document.is_array(), "the JSON text is an array", name);
    // Entries sharing a url-filter (as the browser's compiler reads it).
    std::unordered_map<std::uint64_t, std::size_t> shared;
    for (const auto& entry : document) {
        requireOfEntry(entry.is_object() && entry.contains("trigger") && entry.contains("action"), "every entry has a trigger and an action", entry);
        const auto& trigger = entry["trigger"];
        requireOfEntry(trigger.is_object() && trigger.contains("url-filter") && trigger["url-filter"].is_string(), "every entry has a url-filter", entry);
        const auto& action = entry["action"];
        requireOfEntry(action.is_object() && action.contains("type") && action["type"].is_string(), "every action has a type", entry);
        checkBrowserRequirements(entry);
        // As the browser counts them: entries with a condition, and hiding
        // entries limited to some pages (it merges the others).
        const std::string urlFilter = trigger["url-filter"].get<std::string>();
        const bool counted = trigger.contains("if-domain") || trigger.contains("unless-domain")
            || (action["type"] == "css-display-none" && urlFilter != ".*");
        requireOfEntry(!counted || ++shared[urlFilterKey(urlFilter)] <= kMaximumEntriesPerUrlFilter, "few entries share a url-filter", entry);
    }
    return document.size();
}

// One encoded list of a result with its count and the byte limit it was made under.
inline void checkEncodedList(std::string_view json, int count, std::optional<std::int64_t> maxJsonSizeBytes, std::string_view name)
{
    std::size_t entries = checkEntriesJson(json, name);
    if (json == emptyResultPlaceholder) {
        require(count == 0, "the placeholder stands for zero entries", name);
    } else {
        require(count > 0 && static_cast<std::size_t>(count) == entries, "the count equals the entries in the JSON",
            std::string(name) + ": count " + std::to_string(count) + ", entries " + std::to_string(entries));
    }
    if (maxJsonSizeBytes && *maxJsonSizeBytes >= static_cast<std::int64_t>(emptyResultPlaceholder.size()))
        require(static_cast<std::int64_t>(json.size()) <= *maxJsonSizeBytes, "the byte limit holds",
            std::string(name) + ": " + std::to_string(json.size()) + " > " + std::to_string(*maxJsonSizeBytes));
}

// What every ConversionResult must satisfy.
inline void checkConversionResult(const ConversionResult& result, SafariVersion version, bool advancedBlocking,
    AdvancedBlockingFormat format, std::optional<std::int64_t> maxJsonSizeBytes)
{
    checkEncodedList(result.converted, result.convertedCount, maxJsonSizeBytes, "converted");
    require(result.convertedCount <= version.rulesLimit(), "the entry limit holds");
    require(result.errorsCount >= 0 && result.totalConvertedCount >= 0, "counts are not negative");
    require(result.totalConvertedCount >= result.convertedCount + result.advancedBlockingConvertedCount,
        "the total counts every entry written");
    if (result.overLimit)
        require(result.convertedCount <= version.rulesLimit() && result.errorsCount >= 1, "an over-limit cut is counted as an error");

    const bool advancedJson = advancedBlocking && format == AdvancedBlockingFormat::json;
    if (result.advancedBlocking) {
        require(advancedJson, "advanced JSON only when asked for");
        checkEncodedList(*result.advancedBlocking, result.advancedBlockingConvertedCount, maxJsonSizeBytes, "advancedBlocking");
    } else {
        require(result.advancedBlockingConvertedCount == 0, "no advanced count without advanced JSON");
    }
    if (result.advancedBlockingText) {
        require(advancedBlocking && format == AdvancedBlockingFormat::txt, "advanced text only when asked for");
        require(text::isValidUtf8(*result.advancedBlockingText), "the advanced text is UTF-8");
    }
    require(text::isValidUtf8(result.message), "the message is UTF-8");
    // The whole result as one JSON object must encode too (the command line prints it).
    nlohmann::json whole = nlohmann::json::parse(result.toJson(), nullptr, false);
    require(!whole.is_discarded() && whole.is_object(), "the result encodes as a JSON object");
}

} // namespace velmora::fuzz
