/*
 * Supplies the placeholder text, the empty result built from it and the JSON form of a result.
 */
#include "ContentBlockerConverter/Compilation/ConversionResult.h"

#include <nlohmann/json.hpp>

namespace velmora {

const std::string_view emptyResultPlaceholder =
    R"([{"trigger": {"url-filter": ".*","if-domain": ["placeholder.invalid"]},"action":{"type": "ignore-previous-rules"}}])";

ConversionResult ConversionResult::empty()
{
    ConversionResult result;
    result.converted = std::string(emptyResultPlaceholder);
    return result;
}

std::string ConversionResult::toJson() const
{
    // An ordered object keeps the insertion order, so the assignments below fix the order of the
    // output fields.
    nlohmann::ordered_json object;
    object["totalConvertedCount"] = totalConvertedCount;
    object["convertedCount"] = convertedCount;
    object["errorsCount"] = errorsCount;
    object["overLimit"] = overLimit;
    object["converted"] = converted;
    object["advancedBlockingConvertedCount"] = advancedBlockingConvertedCount;
    if (advancedBlocking)
        object["advancedBlocking"] = *advancedBlocking;
    if (advancedBlockingText)
        object["advancedBlockingText"] = *advancedBlockingText;
    object["message"] = message;
    // Writes compact JSON; the replace handler puts U+FFFD in place of invalid UTF-8, where the
    // default handler would throw.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace velmora
