#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The ASCII form of a domain name for the browser: every dot-separated label
// that is plain ASCII stays as written; every other label is lower-cased
// (Unicode case mapping, as IDNA's mapping step does) and becomes "xn--"
// followed by its RFC 3492 Punycode encoding. Nothing when a label cannot be
// encoded (invalid UTF-8 or a label too long for Punycode).
//
//   domainToAscii("пример.рф")    -> "xn--e1afmkfd.xn--p1ai"
//   domainToAscii("example.org")  -> "example.org"
std::optional<std::string> domainToAscii(std::string_view domain);

} // namespace velmora
