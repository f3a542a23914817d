#include "Velmora/Platform/AppPaths.h"

#include "Velmora/Platform/BlockerIdentifiers.h"

#include <glib.h>

namespace velmora {

AppPaths AppPaths::fromEnvironment()
{
    // GLib applies the XDG rules (and their fall-backs under $HOME).
    return AppPaths(std::filesystem::path(g_get_user_data_dir()) / "velmora",
        std::filesystem::path(g_get_user_config_dir()) / "velmora");
}

AppPaths AppPaths::underFolder(const std::filesystem::path& folder)
{
    return AppPaths(folder, folder);
}

std::filesystem::path AppPaths::container() const
{
    return m_data / std::string(appGroupIdentifier);
}

} // namespace velmora
