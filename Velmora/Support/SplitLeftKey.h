#pragma once
// The entries of the left-hand menu of the two-column layout.

#include <optional>
#include <string_view>

namespace velmora {

enum class SplitLeftKey : int { safari = 0, region = 1, policy = 2, term = 3 };

namespace SplitLeftKeys {
// 0 to 3; nothing for any other value.
std::optional<SplitLeftKey> fromRaw(long long raw);
inline int raw(SplitLeftKey key) { return static_cast<int>(key); }
// "label_tabBar_title_1", "label_tabBar_title_2", "label_settings_privacy", "label_settings_term".
std::string_view titleKey(SplitLeftKey key);
} // namespace SplitLeftKeys

} // namespace velmora
