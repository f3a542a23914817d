#pragma once

#include "ContentBlockerConverter/Entries/BlockerEntry.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// What the browser's content-blocker parser and compiler demand of every
// entry. The browser refuses the whole list for one entry that breaks any of
// these (or stalls compiling it), so an entry is checked before it is
// written and a rule whose entry would break them fails alone:
//
//   - a url-filter that is present, not empty, at most
//     kMaximumUrlFilterBytes long, of printable ASCII only (no control
//     byte, no byte from 0x80), with at most kMaximumUrlFilterQuantifiers
//     quantifiers ("*", "+", "?" outside brackets and not escaped) and no
//     character class range that runs backwards ("[z-a]");
//   - at most one condition: "if-domain" or "unless-domain";
//   - a condition list that is not empty;
//   - domains that are host names as the browser writes them: an optional
//     leading "*", then 1 to kMaximumDomainBytes bytes of lower-case "a-z",
//     "0-9", ".", "-" and "_" (non-ASCII names travel as Punycode).
//
// Why these bounds (measured with the browser's own compiler):
//   - it builds a regular expression from each domain as it is, so any
//     other byte ("(", "|", "^", a capital, NUL, ...) can break the
//     expression and with it the list; no host name is longer than 253;
//   - it refuses a url-filter of more than 1 MiB, but its compile time grows
//     with the square of a filter's length well before that ("a" 8,000
//     times takes 2.3 s, 65,536 times 274 s) and with every wildcard ("a.*b.*"
//     400 terms long takes 6 s, 800 terms 29 s): real lists stay under 600
//     bytes and 40 quantifiers, so a filter within 4,096 bytes and 64
//     quantifiers compiles in well under a second;
//   - it refuses NUL and non-ASCII bytes in a url-filter; no address holds
//     another control byte either.
//
// The entry limit of a list is the distributor's; the limit on entries
// sharing one url-filter is SharedUrlFilters'.
inline constexpr std::size_t kMaximumUrlFilterBytes = 4096;
inline constexpr std::size_t kMaximumUrlFilterQuantifiers = 64;
inline constexpr std::size_t kMaximumDomainBytes = 253;

// Returns why the browser would refuse `entry`, or nothing when it takes it.
std::optional<std::string> browserRefusal(const BlockerEntry& entry);

// The same for a url-filter alone.
std::optional<std::string> urlFilterRefusal(std::string_view urlFilter);

// Whether `domain` is a domain the browser takes in a condition list.
bool isBrowserDomain(std::string_view domain);

} // namespace velmora
