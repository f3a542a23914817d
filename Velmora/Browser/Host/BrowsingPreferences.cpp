#include "Velmora/Browser/Host/BrowsingPreferences.h"

#include <glib.h>

#include <memory>

namespace velmora::browser {
namespace {

constexpr const char* group = "browser";
constexpr const char* keepDataKey = "keep-data";

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

KeyFile load(const std::filesystem::path& path)
{
    KeyFile file(g_key_file_new());
    g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    return file;
}

} // namespace

bool BrowsingPreferences::keepsData() const
{
    KeyFile file = load(m_file);
    GError* error = nullptr;
    gboolean keep = g_key_file_get_boolean(file.get(), group, keepDataKey, &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    return keep;
}

bool BrowsingPreferences::setKeepsData(bool keep)
{
    // Read anew so that the [extensions] switches written meanwhile survive.
    KeyFile file = load(m_file);
    g_key_file_set_boolean(file.get(), group, keepDataKey, keep);
    std::error_code ignored;
    std::filesystem::create_directories(m_file.parent_path(), ignored);
    return g_key_file_save_to_file(file.get(), m_file.c_str(), nullptr);
}

} // namespace velmora::browser
