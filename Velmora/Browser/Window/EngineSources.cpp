/*
 * Turns the app's blocker settings into a callable that lists the engine's text sources, pairing
 * the file of each feed with its trust flag.
 */
#include "Velmora/Browser/Window/EngineSources.h"

#include "Velmora/Platform/BrowserSettings.h"
#include "Velmora/Updates/ExtensionFeeds.h"

namespace velmora::browser {

EngineSourcesProvider appEngineSources(const AppPaths& paths, std::shared_ptr<UserDefaults> userDefaults,
    std::shared_ptr<const Bundle> bundle)
{
    // The closure keeps its own copy of the paths and shares ownership of the defaults and bundle,
    // so it outlives the caller's arguments.
    return [paths, userDefaults = std::move(userDefaults), bundle = std::move(bundle)] {
        std::vector<EngineSource> sources;
        for (const EngineFeed& feed : engineFeeds(paths, *userDefaults, *bundle, BrowserSettings(paths.browserSettings())))
            sources.push_back({ feed.textFile, feed.trusted });
        return sources;
    };
}

EngineSourcesProvider appEngineSources(const AppPaths& paths)
{
    return appEngineSources(paths, GSettingsUserDefaults::fromEnvironment(paths.userDefaults()), std::make_shared<GResourceBundle>());
}

} // namespace velmora::browser
