#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The JSON text used wherever an output would otherwise hold no entry: one
// "ignore-previous-rules" entry limited to a reserved ".invalid" domain, so
// it can never match a real site.
extern const std::string_view emptyResultPlaceholder;

// What convertArray returns: counts, the over-limit flag, the
// content-blocker JSON, the advanced-blocking output and the summary.
struct ConversionResult {
    int totalConvertedCount = 0;          // entries before any limit (regular + advanced)
    int convertedCount = 0;               // entries written into `converted`
    int errorsCount = 0;                  // failed rules, +1 when the entry limit cut the list
    bool overLimit = false;               // regular entries exceeded the version's limit
    std::string converted;                // JSON array, or emptyResultPlaceholder
    int advancedBlockingConvertedCount = 0;
    std::optional<std::string> advancedBlocking;     // JSON array of advanced entries
    std::optional<std::string> advancedBlockingText; // raw advanced rule lines ("txt" format)
    std::string message;                  // the summary message

    // Nothing to convert (or cancelled early): zero counts, the placeholder.
    static ConversionResult empty();

    // The result as a JSON object with the fields in declaration order; the
    // two optional fields are omitted when absent.
    std::string toJson() const;

    friend bool operator==(const ConversionResult&, const ConversionResult&) = default;
};

} // namespace velmora
