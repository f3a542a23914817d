#pragma once
// The eight content-blocker extensions, in the order in which they are
// reloaded and queried, and the container they share with the app.
//
// Here an extension is a named content filter in WebKitGTK's filter store;
// the identifiers are the names under which the filters are stored and
// under which the browser side enables them.

#include <array>
#include <string_view>

namespace velmora {

inline constexpr std::string_view appGroupIdentifier = "group.com.vorlet.net";

inline constexpr std::array<std::string_view, 8> blockerIdentifiers {
    "com.vorlet.net.general",
    "com.vorlet.net.trackers",
    "com.vorlet.net.annoyances",
    "com.vorlet.net.mobileWebsites",
    "com.vorlet.net.adult",
    "com.vorlet.net.dns",
    "com.vorlet.net.regional",
    "com.vorlet.net.custom",
};

// "com.vorlet.net." followed by the category name.
inline constexpr std::string_view blockerIdentifierPrefix = "com.vorlet.net.";

} // namespace velmora
