#pragma once
// Everything a screen, the controllers or the command line need from the
// platform, in one object: paths, user defaults, keychain, downloader,
// content-blocker manager, the shipped resources and the system version.
//
// The object shares ownership of each service, so copies are cheap and a
// completion holding a copy keeps the services alive. Tests build one from
// in-memory services with the constructor; the app and the command line use
// real(), which wires the filter-store manager to the catalogues (defined in
// Velmora/Updates, whose library every user of real() links).

#include "Velmora/Platform/AppPaths.h"
#include "Velmora/Platform/Bundle.h"
#include "Velmora/Platform/ContentBlockerManager.h"
#include "Velmora/Platform/Downloader.h"
#include "Velmora/Platform/Keychain.h"
#include "Velmora/Platform/UserDefaults.h"

#include <memory>
#include <string>

namespace velmora {

class AppServices {
public:
    AppServices(AppPaths paths,
        std::shared_ptr<UserDefaults> userDefaults,
        std::shared_ptr<Keychain> keychain,
        std::shared_ptr<Downloader> downloader,
        std::shared_ptr<ContentBlockerManager> contentBlockerManager,
        std::shared_ptr<Bundle> bundle,
        std::string systemVersion);

    // The real ones: realAppServices() (Velmora/Updates/RealServices.h).

    const AppPaths& paths() const { return m_paths; }
    UserDefaults& userDefaults() const { return *m_userDefaults; }
    Keychain& keychain() const { return *m_keychain; }
    const Downloader& downloader() const { return *m_downloader; }
    ContentBlockerManager& contentBlockerManager() const { return *m_contentBlockerManager; }
    const Bundle& bundle() const { return *m_bundle; }
    const std::string& systemVersion() const { return m_systemVersion; }

    std::shared_ptr<ContentBlockerManager> sharedContentBlockerManager() const { return m_contentBlockerManager; }
    std::shared_ptr<const Downloader> sharedDownloader() const { return m_downloader; }

private:
    AppPaths m_paths;
    std::shared_ptr<UserDefaults> m_userDefaults;
    std::shared_ptr<Keychain> m_keychain;
    std::shared_ptr<Downloader> m_downloader;
    std::shared_ptr<ContentBlockerManager> m_contentBlockerManager;
    std::shared_ptr<Bundle> m_bundle;
    std::string m_systemVersion;
};

} // namespace velmora
