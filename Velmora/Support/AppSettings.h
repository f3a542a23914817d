#pragma once
// The app's fixed settings: its name and makers, the support address, the
// pages it opens and where its project lives.

#include <string_view>

namespace velmora::AppSettings {

inline constexpr std::string_view appDisplayName = "Velmora";
inline constexpr std::string_view supportMail = "support@velmora.org";
inline constexpr std::string_view privacyPolicyURL = "https://velmora.org/privacy";
inline constexpr std::string_view termsURL = "https://velmora.org/terms";
inline constexpr std::string_view developerName = "The Velmora developers";
inline constexpr std::string_view copyright = "© 2026 The Velmora developers";
inline constexpr std::string_view websiteURL = "https://velmora.org";
inline constexpr std::string_view issueTrackerURL = "https://velmora.org/issues";
inline constexpr std::string_view sourceURL = "https://velmora.org/source";
inline constexpr std::string_view storeHost = "apps.apple.com";
inline constexpr std::string_view storeAppId = "6444190231";
// The app's store page, offered by the share button.
inline constexpr std::string_view storePageURL = "https://apps.apple.com/app/id6444190231";

} // namespace velmora::AppSettings
