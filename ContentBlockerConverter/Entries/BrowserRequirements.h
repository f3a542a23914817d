#pragma once

#include "ContentBlockerConverter/Entries/BlockerEntry.h"

#include <optional>
#include <string>

namespace velmora {

// What the browser's content-blocker parser demands of every entry. It
// refuses the whole list for one entry that breaks any of these, so an
// entry is checked before it is written and a rule whose entry would break
// them fails alone:
//
//   - a url-filter that is present and not empty;
//   - at most one condition: "if-domain" or "unless-domain";
//   - a condition list that is not empty;
//   - domains that are not empty and hold only lower-case ASCII
//     (non-ASCII names travel as Punycode).
//
// The entry limit of a list is the distributor's.
//
// Returns why the browser would refuse `entry`, or nothing when it takes it.
std::optional<std::string> browserRefusal(const BlockerEntry& entry);

} // namespace velmora
