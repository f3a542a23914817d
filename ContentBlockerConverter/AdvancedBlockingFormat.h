#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The form of the advanced-blocking output: JSON entries or raw rule lines.
enum class AdvancedBlockingFormat { json, txt };

inline std::string_view rawValue(AdvancedBlockingFormat format)
{
    return format == AdvancedBlockingFormat::json ? "json" : "txt";
}

// "json" or "txt"; nothing for any other text.
inline std::optional<AdvancedBlockingFormat> advancedBlockingFormat(std::string_view raw)
{
    if (raw == "json")
        return AdvancedBlockingFormat::json;
    if (raw == "txt")
        return AdvancedBlockingFormat::txt;
    return std::nullopt;
}

// For callers that turn a format name into a format; the library itself
// never produces it.
struct AdvancedBlockingFormatError {
    enum class Kind { unsupportedFormat };
    Kind kind = Kind::unsupportedFormat;
    std::string message;
};

} // namespace velmora
