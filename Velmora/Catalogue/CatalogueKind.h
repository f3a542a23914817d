#pragma once
// The two catalogues: category (the main screen) and regional. Each has its
// resource document, its user-defaults key and its screen title key.

#include <array>
#include <string_view>

namespace velmora {

enum class CatalogueKind { category, regional };

inline constexpr std::array<CatalogueKind, 2> catalogueKinds { CatalogueKind::category, CatalogueKind::regional };

// "safari_rule_list" / "region_rule_list" (extension "json").
std::string_view resourceName(CatalogueKind kind);
inline constexpr std::string_view resourceExtension = "json";
// "kSafariRuleList" / "kRegionRuleList".
std::string_view userDefaultsKey(CatalogueKind kind);
// "label_tabBar_title_1" / "label_tabBar_title_2".
std::string_view titleKey(CatalogueKind kind);

} // namespace velmora
