#pragma once
// What a list is now: when its text was last downloaded (the modification
// time of files/<id>.txt) and how many rules its blocker holds (the entries
// of its last conversion, kept in files/<id>.count beside the text), and
// the texts rows and the command line show for it.

#include "Velmora/Platform/AppPaths.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

struct ListStatus {
    std::optional<std::chrono::system_clock::time_point> updated; // nothing: never downloaded
    std::optional<long long> rules;                                // nothing: never converted

    bool operator==(const ListStatus&) const = default;
};

// files/<id>.count: the decimal count of the last conversion's entries.
std::filesystem::path ruleCountFile(const AppPaths& paths, std::int64_t id);
// Writes it whole; false when it cannot be written.
bool writeRuleCount(const AppPaths& paths, std::int64_t id, long long count);
ListStatus listStatus(const AppPaths& paths, std::int64_t id);

// "Updated just now", "Updated 3 hours ago", "Updated 2 days ago", or
// "Not downloaded yet" (localized).
std::string updatedText(const ListStatus& status, std::chrono::system_clock::time_point now);
// "1 rule", "51234 rules" (localized); empty when never converted.
std::string ruleCountText(const ListStatus& status);
// The row's line: the two above, joined by " · " when both are there.
std::string statusText(const ListStatus& status, std::chrono::system_clock::time_point now);
// The command line's "YYYY-MM-DD HH:MM" in local time, or "never".
std::string updatedStamp(const ListStatus& status);

} // namespace velmora
