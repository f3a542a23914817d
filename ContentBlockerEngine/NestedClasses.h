#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace velmora {

// Url-filters are read the way the platform's expression engine (ICU) reads
// them, but lookups run them on RE2. The two part ways on a class inside a
// class: ICU reads "[a[bc]]" as one class holding a, b and c, RE2 as the
// class "[a[bc]" followed by a literal "]". This rewrites the nested classes
// ICU reads as a union into the one flat class RE2 reads the same way:
//
//   flattenNestedClasses("ad[s[0-9]]")   -> "ad[s0-9]"
//   flattenNestedClasses("[[:digit:]]x") -> "[[:digit:]]x"   (a named class, kept)
//
// A pattern without nested classes comes back unchanged. Nesting that is no
// plain union (a negated inner class "[a[^b]]", the set operators "&&" and
// "--[") cannot be flattened: the error says so, in one line.
std::expected<std::string, std::string> flattenNestedClasses(std::string_view pattern);

} // namespace velmora
