#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora {

// What an entry does. The entry factory decides it once per entry; the
// compiler sorts by it and the encoder writes its name.
enum class EntryActionType : std::uint8_t {
    block,
    ignorePreviousRules,
    cssDisplayNone,
    cssInject,
    cssExtended,
    script,
    scriptlet,
};

// The names of the action types in the JSON, in declaration order.
inline constexpr std::array<std::string_view, 7> actionTypeNames = {
    "block",
    "ignore-previous-rules",
    "css-display-none",
    "css-inject",
    "css-extended",
    "script",
    "scriptlet",
};

static_assert(actionTypeNames.size() == static_cast<std::size_t>(EntryActionType::scriptlet) + 1, "one name per action type");

constexpr std::string_view actionTypeName(EntryActionType type)
{
    return actionTypeNames[static_cast<std::size_t>(type)];
}

} // namespace velmora
