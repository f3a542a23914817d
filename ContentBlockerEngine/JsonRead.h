#pragma once

#include "ContentBlockerEngine/EngineErrors.h"

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Typed reads from a parsed JSON document for the engine's two inputs (the
// advanced-blocking entries and the stored engine). A member that is absent
// or null counts as absent; a member of the wrong type fails with a message
// that names its place, e.g. "[2].action.type: expected a string, found a number".
namespace velmora::engine {

using Json = nlohmann::json;

// The parts joined into one text (numbers in decimal).
template <typename... Parts>
std::string concat(const Parts&... parts)
{
    std::string out;
    auto add = [&out](const auto& part) {
        if constexpr (std::is_integral_v<std::decay_t<decltype(part)>>)
            out.append(std::to_string(part));
        else
            out.append(std::string_view(part));
    };
    (add(parts), ...);
    return out;
}

std::string memberPath(std::string_view path, std::string_view key);
JsonReaderError typeMismatch(std::string_view path, std::string_view expected, const Json& found);
JsonReaderError keyNotFound(std::string_view path);
JsonReaderError invalidValue(std::string_view path, std::string_view problem);

// The member `key` of `object` (which must be an object); null when absent or null.
const Json* findMember(const Json& object, const char* key);

std::expected<std::optional<std::string>, JsonReaderError> optionalText(const Json& object, const char* key, std::string_view path);
std::expected<std::string, JsonReaderError> requiredText(const Json& object, const char* key, std::string_view path);
std::expected<std::optional<std::vector<std::string>>, JsonReaderError> optionalTextList(const Json& object, const char* key, std::string_view path);
std::expected<void, JsonReaderError> checkOptionalBool(const Json& object, const char* key, std::string_view path);
// An integer member; floating-point numbers are refused.
std::expected<std::int64_t, JsonReaderError> requiredInteger(const Json& object, const char* key, std::string_view path);
// `value` as an integer in [minimum, maximum].
std::expected<std::int64_t, JsonReaderError> integerValue(const Json& value, std::int64_t minimum, std::int64_t maximum, std::string_view path);

// Parses a whole JSON text; the reader's message on failure.
std::expected<Json, JsonReaderError> parseJson(std::string_view text);

} // namespace velmora::engine
