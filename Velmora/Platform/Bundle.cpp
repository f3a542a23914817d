/*
 * Looks up a shipped document as "<name>.<extension>", either in the compiled-in resources or in a
 * folder, and returns its bytes as an independent string.
 */
#include "Velmora/Platform/Bundle.h"

#include "Velmora/Platform/AtomicFile.h"

#include <gio/gio.h>

#include <fstream>
#include <mutex>
#include <sstream>

extern "C" GResource* velmora_catalogues_get_resource(void);
extern "C" void velmora_catalogues_register_resource(void);

namespace velmora {

std::optional<std::string> GResourceBundle::resource(std::string_view name, std::string_view extension) const
{
    static std::once_flag registered;
    // Registration happens on the first lookup, once per process, even when several threads or
    // bundles ask together.
    std::call_once(registered, [] { velmora_catalogues_register_resource(); });
    std::string path = std::string(prefix) + "/" + std::string(name) + "." + std::string(extension);
    GBytes* bytes = g_resource_lookup_data(velmora_catalogues_get_resource(), path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes)
        return std::nullopt;
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Copied with its explicit size, so embedded NULs survive, and before the unref that may free
    // the data.
    std::string result(data, size);
    g_bytes_unref(bytes);
    return result;
}

std::optional<std::string> FolderBundle::resource(std::string_view name, std::string_view extension) const
{
    return readWholeFile(m_folder / (std::string(name) + "." + std::string(extension)));
}

} // namespace velmora
