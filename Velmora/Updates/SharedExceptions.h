#pragma once
// The exceptions of a list that must act in every content blocker.
//
// WebKit's ignore-previous-rules acts only on the entries before it in its
// own compiled list, and each of the eight blockers is a list of its own: an
// "@@||site^$document" in EasyList would not lift EasyPrivacy's blocking on
// that site. So every enabled list's document-level exceptions are taken out
// of its text, converted on their own, and appended to every blocker after
// all its other entries (BlockerMerge.h, `shared`):
//
//   $document                         the whole page: everything before it is lifted
//   $urlblock, $genericblock, $content  as the converter writes them for the list itself
//   $elemhide                         hiding only: the entry is narrowed to the
//                                     page's own load (resource-type "document"),
//                                     where WebKit applies the hiding rules, so
//                                     the blocking of the page's requests stays
//
// ($jsinject acts on the advanced-blocking engine, which converts every list
// as one already. $generichide stays in its own list, where the converter
// puts it after the generic hiding and before the site's own: at the end of
// a blocker it would lift the site's own hiding rules too, in every list and
// your own rules.) Only lines that start with "@@" and name one of these
// options are converted; the converter parses them as any rule, so a hostile
// line fails there as it would in the list.

#include "Velmora/Platform/AppPaths.h"
#include "Velmora/Platform/BlockerMerge.h"
#include "Velmora/Platform/Bundle.h"
#include "Velmora/Platform/UserDefaults.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The JSON array of the shared exceptions of one list's text ("[]" when it
// has none).
std::string sharedExceptionEntries(std::string_view listText);

// One shared source per switched-on list with such exceptions, titled "the
// exceptions of <title>", in catalogue order, then the user's own rules'.
// The texts are read from files/ (and the user's rules file); a text already
// read is remembered by its size and time, so the eight blockers of one
// reload read each text once. Main thread.
std::vector<RuleSource> sharedExceptionSources(const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle);

} // namespace velmora
