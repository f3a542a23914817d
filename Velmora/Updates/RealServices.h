#pragma once
// The app's real services, wired together: key-file user defaults at
// paths.userDefaults() (memory when GSETTINGS_BACKEND=memory), the Secret
// Service keychain, libcurl, the content-blocker manager of both browser
// sides (the filter store, and GNOME Web when it is switched on) fed by the
// catalogues, the compiled-in catalogues (or `catalogues` when it is given:
// the folder holding the two catalogue documents) and WebKitGTK's version.
//
// It lives with the update pipeline rather than beside AppServices: it
// wires the manager to the catalogues, which the platform library does not
// know. Files a killed run left behind are removed first.

#include "Velmora/Platform/AppServices.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace velmora {

// `userDefaults`: those the caller already reads and writes (one store of
// them per process, so that what it writes is what the services read);
// unset: the user-defaults file's.
AppServices realAppServices(const AppPaths& paths, std::optional<std::filesystem::path> catalogues = std::nullopt,
    std::shared_ptr<UserDefaults> userDefaults = nullptr);

} // namespace velmora
