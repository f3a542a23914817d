#pragma once
// The catalogue document: a JSON array of groups {"title", "list"}, each
// item {"id", "icon", "title", "description", "count", "url", "name",
// "open"}. Reading: "url" and "open" may be absent (empty, false), unknown
// keys are ignored, everything else is required with its JSON type.
// Writing: every item with all eight keys in that order, no indentation.

#include "Velmora/Catalogue/SafariRuleItem.h"

#include <expected>
#include <string>
#include <string_view>

namespace velmora {

struct CatalogueDecodeError {
    std::string message;
};

std::expected<Catalogue, CatalogueDecodeError> decodeCatalogue(std::string_view document);
std::string encodeCatalogue(const Catalogue& catalogue);

} // namespace velmora
