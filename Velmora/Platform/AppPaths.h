#pragma once
// Where the app, its command line and the browser side keep their files.
//
// By default the XDG places: data under $XDG_DATA_HOME/velmora (the
// "Documents" directory of the app), settings under $XDG_CONFIG_HOME/velmora.
// `underFolder(DIR)` (the --data-dir option) puts all of them in one folder,
// for tests and portable use.
//
//   documents()        DATA/                      downloaded list texts in files/
//   files()            DATA/files                 <id>.txt
//   userRules()        DATA/user-rules.txt        the user's own rules, as typed
//   container()        DATA/group.com.vorlet.net  <id>.json, shared with the browser side
//   filterStore()      DATA/content-filters       WebKitUserContentFilterStore
//   engineCache()      DATA/engine                the browser side's stored engine
//   gnomeWeb()         DATA/gnome-web             merged blockers GNOME Web compiles
//   userDefaults()     CONFIG/user-defaults.ini   GSettings keyfile backend
//   browserSettings()  CONFIG/browser.ini         [extensions] enabled flags

#include <filesystem>

namespace velmora {

class AppPaths {
public:
    static AppPaths fromEnvironment();
    static AppPaths underFolder(const std::filesystem::path& folder);

    const std::filesystem::path& documents() const { return m_data; }
    std::filesystem::path files() const { return m_data / "files"; }
    std::filesystem::path userRules() const { return m_data / "user-rules.txt"; }
    std::filesystem::path container() const;
    std::filesystem::path filterStore() const { return m_data / "content-filters"; }
    std::filesystem::path engineCache() const { return m_data / "engine"; }
    std::filesystem::path gnomeWeb() const { return m_data / "gnome-web"; }
    std::filesystem::path userDefaults() const { return m_config / "user-defaults.ini"; }
    std::filesystem::path browserSettings() const { return m_config / "browser.ini"; }

private:
    AppPaths(std::filesystem::path data, std::filesystem::path config)
        : m_data(std::move(data)), m_config(std::move(config)) { }
    std::filesystem::path m_data;
    std::filesystem::path m_config;
};

} // namespace velmora
