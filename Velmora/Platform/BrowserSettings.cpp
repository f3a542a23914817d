#include "Velmora/Platform/BrowserSettings.h"

#include <glib.h>

#include <memory>
#include <string>

namespace velmora {
namespace {

constexpr const char* extensionsGroup = "extensions";

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

KeyFile load(const std::filesystem::path& path)
{
    KeyFile file(g_key_file_new());
    // A missing or unreadable file is an empty one: every extension disabled.
    g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    return file;
}

} // namespace

bool BrowserSettings::isEnabled(std::string_view identifier) const
{
    KeyFile file = load(m_file);
    GError* error = nullptr;
    gboolean enabled = g_key_file_get_boolean(file.get(), extensionsGroup, std::string(identifier).c_str(), &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    return enabled;
}

bool BrowserSettings::setEnabled(std::string_view identifier, bool enabled)
{
    KeyFile file = load(m_file);
    g_key_file_set_boolean(file.get(), extensionsGroup, std::string(identifier).c_str(), enabled);
    std::error_code ignored;
    std::filesystem::create_directories(m_file.parent_path(), ignored);
    // g_key_file_save_to_file writes a temporary file and renames it.
    return g_key_file_save_to_file(file.get(), m_file.c_str(), nullptr);
}

} // namespace velmora
