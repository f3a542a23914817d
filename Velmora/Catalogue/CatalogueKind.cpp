/*
 * Gives each catalogue its fixed names by a two-way choice: whatever is not category gets the
 * regional name, so a further kind would need its own branch in each function.
 */
#include "Velmora/Catalogue/CatalogueKind.h"

namespace velmora {

std::string_view resourceName(CatalogueKind kind)
{
    return kind == CatalogueKind::category ? "safari_rule_list" : "region_rule_list";
}

std::string_view userDefaultsKey(CatalogueKind kind)
{
    return kind == CatalogueKind::category ? "kSafariRuleList" : "kRegionRuleList";
}

std::string_view titleKey(CatalogueKind kind)
{
    return kind == CatalogueKind::category ? "label_tabBar_title_1" : "label_tabBar_title_2";
}

} // namespace velmora
