/*
 * Cleans up and recovers state first, then builds the services around one shared set of user
 * defaults and one bundle. Recovery for each catalogue kind comes before the manager exists, so
 * the manager cannot ask for sources from a catalogue still to be recovered.
 */
#include "Velmora/Updates/RealServices.h"

#include "Velmora/Platform/BrowserSides.h"
#include "Velmora/Platform/SystemVersion.h"
#include "Velmora/Updates/ExtensionFeeds.h"
#include "Velmora/Updates/ListRecovery.h"
#include "Velmora/Updates/UpdatePipeline.h"

namespace velmora {

AppServices realAppServices(const AppPaths& paths, std::optional<std::filesystem::path> catalogues, std::shared_ptr<UserDefaults> userDefaults)
{
    UpdatePipeline::removeLeftoverFiles(paths);
    if (!userDefaults)
        userDefaults = GSettingsUserDefaults::fromEnvironment(paths.userDefaults());
    std::shared_ptr<Bundle> bundle;
    if (catalogues)
        bundle = std::make_shared<FolderBundle>(*catalogues);
    else
        bundle = std::make_shared<GResourceBundle>();
    for (CatalogueKind kind : catalogueKinds)
        recoverCatalogueFromFiles(kind, paths, *userDefaults, *bundle);
    // Holds its own copy of the paths and shares ownership of the defaults and bundle, so it stays
    // valid after this function returns. Sources are worked out anew at each call.
    FilterStoreBlockerManager::SourcesProvider sources = [paths, userDefaults, bundle](std::string_view identifier) {
        return blockerSources(identifier, paths, *userDefaults, *bundle);
    };
    auto manager = std::make_shared<BrowserSidesBlockerManager>(paths, std::make_shared<FilterStoreBlockerManager>(paths, sources));
    return AppServices(paths, userDefaults, std::make_shared<SecretServiceKeychain>(),
        std::make_shared<Downloader>(), manager, bundle, velmora::systemVersion());
}

} // namespace velmora
