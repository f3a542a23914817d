#pragma once

#include <string_view>

// The parts of the url-filters written for a list's own pattern syntax
// ("||host^", "*", "^"), shared by what writes them (SimpleRegex) and by
// what checks and encodes entries, which take the common parts as known.
namespace velmora::urlFilterParts {

// Scheme, "://" and any number of subdomain labels in front of a host
// anchored with "||" (of all the forms of "any depth", the one WebKit
// compiles fastest).
inline constexpr std::string_view hostStart = "^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*";
// A separator "^" at the end of a pattern: a separator followed by
// anything, or the end of the address.
inline constexpr std::string_view separatorAtEnd = "([\\/:&\\?].*)?$";
// A separator anywhere else.
inline constexpr std::string_view separator = "[/:&?]?";
// "*", and a pattern that matches everything.
inline constexpr std::string_view anyText = ".*";

} // namespace velmora::urlFilterParts
