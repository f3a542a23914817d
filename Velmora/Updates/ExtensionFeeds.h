#pragma once
// Which lists feed which content-blocker extension: a category list feeds
// the extension named by its group ("com.vorlet.net." + group title, for
// the groups general, trackers, annoyances, mobileWebsites, adult and dns),
// every regional list feeds "com.vorlet.net.regional", and nothing feeds
// "com.vorlet.net.custom" yet.
//
// blockerSources() is everything one extension's filter is merged from
// (mergeBlocker, BlockerMerge.h): its lists' rules files and the exceptions
// that act in every blocker. Whoever writes a blocker's rules for a browser
// (the filter store, GNOME Web's files) merges these.

#include "Velmora/Catalogue/CatalogueKind.h"
#include "Velmora/Catalogue/SafariRuleItem.h"
#include "Velmora/Platform/AppPaths.h"
#include "Velmora/Platform/BlockerMerge.h"
#include "Velmora/Platform/Bundle.h"
#include "Velmora/Platform/UserDefaults.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The extension a group of the catalogue feeds; nothing for an unknown group.
std::optional<std::string> extensionForGroup(CatalogueKind kind, std::string_view groupTitle);

// The rules files (<container>/<id>.json) of the switched-on lists feeding
// `identifier`, in catalogue order (category catalogue, then regional),
// each catalogue as the user sees it (stored copy, else the resource).
// Only files that exist are listed.
std::vector<std::filesystem::path> ruleFilesForExtension(std::string_view identifier,
    const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle);

// The sources of `identifier`'s filter: the rules files of
// ruleFilesForExtension() titled by their lists, then, shared by every
// extension, the user's allow list (AllowList.h). Main thread.
BlockerSources blockerSources(std::string_view identifier,
    const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle);

} // namespace velmora
