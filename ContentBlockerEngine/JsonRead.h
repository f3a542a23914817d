#pragma once

#include "ContentBlockerEngine/EngineErrors.h"

#include <string>
#include <string_view>
#include <type_traits>

// The places and messages of the engine's reading faults (JsonCursor,
// EntryReader, StoredEngineReader): a fault names its place, e.g.
// "[2].action.type: expected a string, found a number".
namespace velmora::engine {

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

// "path.key", or "key" at the top.
std::string memberPath(std::string_view path, std::string_view key);
// "<path>: missing".
JsonReaderError keyNotFound(std::string_view path);
// "<path>: <problem>".
JsonReaderError invalidValue(std::string_view path, std::string_view problem);

} // namespace velmora::engine
