#pragma once
// When a downloaded list is due for its next download.
//
// A list says how long its text stays fresh in its header, a comment line
// such as "! Expires: 4 days (update frequency)" or "! Expires: 12 hours".
// The period counts from the list text's last download, the modification
// time of files/<id>.txt. A list without the line, or whose line does not
// read as hours or days, keeps for `defaultExpiry`; no period is shorter
// than `minimumExpiry`, so a list cannot make the app fetch it every minute.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

namespace velmora {

inline constexpr std::chrono::seconds defaultExpiry = std::chrono::days(4);
inline constexpr std::chrono::seconds minimumExpiry = std::chrono::hours(1);

// The period of the first "! Expires:" line among the header's comment
// lines (the lines before the first rule); defaultExpiry without one.
std::chrono::seconds expiryPeriod(std::string_view listText);

// Due when never downloaded (no time), or when `period` has passed since.
bool isDue(std::optional<std::filesystem::file_time_type> downloaded, std::chrono::seconds period,
    std::filesystem::file_time_type now);

// The same for a list text file: its modification time and its header.
bool isTextFileDue(const std::filesystem::path& textFile, std::filesystem::file_time_type now);

} // namespace velmora
