#pragma once
// The lists the user added by address, stored beside the two catalogues:
// one catalogue document under "kCustomRuleList" in the user defaults, with
// a single group "custom" (shown as "Custom lists"). Their ids start at
// 10000, so they never meet a shipped list's files; they feed the `custom`
// content blocker, and are never trusted to run scripts (TrustedLists.h
// trusts shipped lists only).

#include "Velmora/Catalogue/SafariRuleItem.h"
#include "Velmora/Platform/UserDefaults.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr std::string_view customListsKey = "kCustomRuleList";
inline constexpr std::string_view customListsGroup = "custom";
inline constexpr std::int64_t firstCustomListId = 10000;

class CustomListStore {
public:
    explicit CustomListStore(UserDefaults& userDefaults) : m_userDefaults(userDefaults) { }

    // The stored lists in the order they were added; none when nothing is
    // stored or the stored value cannot be read (logged).
    std::vector<SafariRuleItem> lists() const;
    void save(const std::vector<SafariRuleItem>& lists);
    // One more than the largest id stored, at least firstCustomListId.
    std::int64_t nextId() const;
    std::optional<SafariRuleItem> find(std::int64_t id) const;

private:
    UserDefaults& m_userDefaults;
};

} // namespace velmora
