#pragma once
// Which lists feed which content-blocker extension: a category list feeds
// the extension named by its group ("com.vorlet.net." + group title, for
// the groups general, trackers, annoyances, mobileWebsites, adult and dns),
// every regional list feeds "com.vorlet.net.regional", and the user's own
// rules (UserRules.h) and the lists added by address (CustomListStore.h)
// feed "com.vorlet.net.custom".
//
// blockerSources() is everything one extension's filter is merged from
// (mergeBlocker, BlockerMerge.h): its lists' rules files and the exceptions
// that act in every blocker. Whoever writes a blocker's rules for a browser
// (the filter store, GNOME Web's files) merges these.
//
// The browser side's engine reads the texts of the same lists, but only of
// the blockers the browser side has enabled (engineFeeds): with every
// blocker switched off, nothing is injected either.

#include "Velmora/Catalogue/CatalogueKind.h"
#include "Velmora/Catalogue/SafariRuleItem.h"
#include "Velmora/Platform/AppPaths.h"
#include "Velmora/Platform/BlockerMerge.h"
#include "Velmora/Platform/BrowserSettings.h"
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
// extension, every switched-on list's document-level exceptions
// (SharedExceptions.h) and the user's allow list (AllowList.h). Main thread.
BlockerSources blockerSources(std::string_view identifier,
    const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle);

// One text the engine is built from, and whether its source may run code
// in pages (TrustedLists.h; the user's rules when the user allowed it).
struct EngineFeed {
    std::filesystem::path textFile;
    bool trusted = false;

    friend bool operator==(const EngineFeed&, const EngineFeed&) = default;
};

// The texts (files/<id>.txt, the user's rules) of the switched-on lists that
// feed a blocker `settings` enables, in blocker order, then catalogue order.
// Only files that exist are listed.
std::vector<EngineFeed> engineFeeds(const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle,
    const BrowserSettings& settings);

} // namespace velmora
