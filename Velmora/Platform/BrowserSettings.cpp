/*
 * Keeps single Booleans in a key file without caching: a read loads the file and looks up one key,
 * a write loads it, changes one key and saves the whole. BrowserSettings is a thin layer that
 * fixes the group and uses the extension identifier as key.
 */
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

bool readKeyFileBoolean(const std::filesystem::path& path, const char* group, const char* key)
{
    KeyFile file = load(path);
    GError* error = nullptr;
    gboolean value = g_key_file_get_boolean(file.get(), group, key, &error);
    // A failed lookup also returns FALSE, so only `error` tells it from a stored false; it must be
    // freed.
    if (error) {
        g_error_free(error);
        return false;
    }
    return value;
}

bool writeKeyFileBoolean(const std::filesystem::path& path, const char* group, const char* key, bool value)
{
    KeyFile file = load(path);
    g_key_file_set_boolean(file.get(), group, key, value);
    std::error_code ignored;
    // A failure here is not reported separately: without the folder the save below fails and
    // returns false.
    std::filesystem::create_directories(path.parent_path(), ignored);
    // g_key_file_save_to_file writes a temporary file and renames it.
    return g_key_file_save_to_file(file.get(), path.c_str(), nullptr);
}

bool BrowserSettings::isEnabled(std::string_view identifier) const
{
    // A string_view need not end in NUL, which GLib's C strings require, hence the copy.
    return readKeyFileBoolean(m_file, extensionsGroup, std::string(identifier).c_str());
}

bool BrowserSettings::setEnabled(std::string_view identifier, bool enabled)
{
    return writeKeyFileBoolean(m_file, extensionsGroup, std::string(identifier).c_str(), enabled);
}

} // namespace velmora
