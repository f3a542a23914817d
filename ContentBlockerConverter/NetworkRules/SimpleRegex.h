#pragma once

#include "ContentBlockerConverter/Rules/SyntaxError.h"

#include <string>
#include <string_view>

namespace velmora {

// Translates the URL pattern language of filter rules into a regular
// expression for the content blocker. "||" anchors at the start of a host
// name, "|" at the start or end of the URL, "^" stands for a separator
// character and "*" for any text; everything else matches itself.
//
//   createRegexText("||example.org^")
//     -> "^[htpsw]+:\/\/([a-z0-9-]+\.)*example\.org([\/:&\?].*)?$"
//   createRegexText("/ads/*.gif") -> "\/ads\/.*\.gif"
namespace SimpleRegex {

// Fails with "Non ASCII characters are not supported" on any byte of 0x80
// or above; network rules turn a non-ASCII host name into its "xn--" form
// before they get here.
ParseResult<std::string> createRegexText(std::string_view pattern);

} // namespace SimpleRegex

} // namespace velmora
