#pragma once
// The app's fixed settings: its name and makers, the support address, the
// pages it opens and where its project lives.

#include <string_view>

namespace velmora::AppSettings {

inline constexpr std::string_view appDisplayName = "Velmora";
inline constexpr std::string_view supportMail = "support@velmora.org";
inline constexpr std::string_view privacyPolicyURL = "https://velmora.org/privacy";
inline constexpr std::string_view termsURL = "https://velmora.org/terms";
// The same pages as they ship with the app (the web addresses above hold the
// newest version).
inline constexpr std::string_view privacyPolicyPage = "resource:///org/velmora/Velmora/ui/pages/privacy.html";
inline constexpr std::string_view termsPage = "resource:///org/velmora/Velmora/ui/pages/terms.html";
inline constexpr std::string_view developerName = "The Velmora developers";
inline constexpr std::string_view copyright = "© 2026 The Velmora developers";
inline constexpr std::string_view websiteURL = "https://velmora.org";
inline constexpr std::string_view issueTrackerURL = "https://velmora.org/issues";
inline constexpr std::string_view sourceURL = "https://velmora.org/source";
// The page the share button offers: the project's own.
inline constexpr std::string_view sharePageURL = websiteURL;
// Software centres (GNOME Software, KDE Discover) open the app's page, where
// a review is written, for this address.
inline constexpr std::string_view appStreamId = "org.velmora.Velmora";

} // namespace velmora::AppSettings
