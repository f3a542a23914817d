#pragma once
// The app's texts, looked up by their "label_..." keys in the gettext
// domain "velmora". When the user's language has no translation the English
// table is used; a key that no table holds gives the key itself.

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr const char* textDomain = "velmora";

// Binds the domain to `localeDir` (<dir>/<lang>/LC_MESSAGES/velmora.mo).
// Without a call, the build tree's or the installed locale folder is used.
void setLocaleDirectory(const std::filesystem::path& localeDir);
std::filesystem::path localeDirectory();

std::string localized(std::string_view key);
// The localized text used as a printf format with one integer placeholder
// (%d, %ld, %lld or %i); other conversions are copied unchanged.
std::string localizedFormat(std::string_view key, long long n);

} // namespace velmora
