/*
 * Takes over the services it is handed by moving the pointers into its members; nothing is
 * created, checked or started here. The accessors dereference these pointers directly, so a
 * service must be non-null before its accessor is used.
 */
#include "Velmora/Platform/AppServices.h"
#include "Velmora/Platform/Localization.h"
#include "Velmora/Platform/MainQueue.h"
#include "Velmora/Platform/SystemVersion.h"

namespace velmora {

AppServices::AppServices(AppPaths paths,
    std::shared_ptr<UserDefaults> userDefaults,
    std::shared_ptr<Keychain> keychain,
    std::shared_ptr<Downloader> downloader,
    std::shared_ptr<ContentBlockerManager> contentBlockerManager,
    std::shared_ptr<Bundle> bundle,
    std::string systemVersion)
    : m_paths(std::move(paths))
    , m_userDefaults(std::move(userDefaults))
    , m_keychain(std::move(keychain))
    , m_downloader(std::move(downloader))
    , m_contentBlockerManager(std::move(contentBlockerManager))
    , m_bundle(std::move(bundle))
    , m_systemVersion(std::move(systemVersion))
{
}

} // namespace velmora
