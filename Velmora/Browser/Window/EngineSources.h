#pragma once
// The lists the browser side's engine is built from, as the app side decides
// them (engineFeeds in Velmora/Updates/ExtensionFeeds.h): the texts of the
// switched-on lists whose content blocker browser.ini enables, and the
// user's own rules when the `custom` blocker is enabled, each with its
// trust. Every blocker off gives no list, so nothing is injected.
// The provider reads the settings anew on every call; main thread only.

#include "Velmora/Browser/Host/EngineHost.h"
#include "Velmora/Platform/AppPaths.h"
#include "Velmora/Platform/Bundle.h"
#include "Velmora/Platform/UserDefaults.h"

#include <functional>
#include <memory>
#include <vector>

namespace velmora::browser {

using EngineSourcesProvider = std::function<std::vector<EngineSource>()>;

EngineSourcesProvider appEngineSources(const AppPaths& paths, std::shared_ptr<UserDefaults> userDefaults,
    std::shared_ptr<const Bundle> bundle);
// With the user defaults at paths.userDefaults() (memory ones when
// GSETTINGS_BACKEND=memory) and the compiled-in catalogues.
EngineSourcesProvider appEngineSources(const AppPaths& paths);

} // namespace velmora::browser
