/*
 * Turns a raw number into a menu entry and an entry into its text key.
 */
#include "Velmora/Support/SplitLeftKey.h"

namespace velmora::SplitLeftKeys {

std::optional<SplitLeftKey> fromRaw(long long raw)
{
    // Checked before narrowing: 1LL << 40 has only zeros in its low 32 bits and could otherwise
    // pass as safari.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<SplitLeftKey>(raw);
}

std::string_view titleKey(SplitLeftKey key)
{
    switch (key) {
    case SplitLeftKey::safari: return "label_tabBar_title_1";
    case SplitLeftKey::region: return "label_tabBar_title_2";
    case SplitLeftKey::policy: return "label_settings_privacy";
    case SplitLeftKey::term: return "label_settings_term";
    }
    return {};
}

} // namespace velmora::SplitLeftKeys
