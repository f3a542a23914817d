/*
 * Builds the launcher used by default from GIO calls: opening an address, looking for a mail
 * handler and starting the browser tool. The two that start something return the error's text, or
 * an empty string on success. One shared instance is built on first use and handed out by
 * reference, so assigning to it changes what later callers get.
 */
#include "Velmora/Screens/UriLauncher.h"

#include <gio/gio.h>

namespace velmora::screens {

UriLauncher systemUriLauncher()
{
    return UriLauncher {
        [](const std::string& uri) -> std::string {
            GError* error = nullptr;
            if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
                return {};
            std::string message = error->message;
            g_error_free(error);
            return message;
        },
        [] {
            GAppInfo* handler = g_app_info_get_default_for_uri_scheme("mailto");
            if (!handler)
                return false;
            g_object_unref(handler);
            return true;
        },
        []() -> std::string {
            std::string tool;
            // The tool beside this program wins over the PATH: for /opt/x/app it is
            // /opt/x/velmora. An unreadable link leaves only the PATH.
            if (char* self = g_file_read_link("/proc/self/exe", nullptr)) {
                char* folder = g_path_get_dirname(self);
                char* beside = g_build_filename(folder, "velmora", nullptr);
                if (g_file_test(beside, G_FILE_TEST_IS_EXECUTABLE))
                    tool = beside;
                g_free(beside);
                g_free(folder);
                g_free(self);
            }
            if (tool.empty()) {
                char* found = g_find_program_in_path("velmora");
                if (!found)
                    return "velmora: not found";
                tool = found;
                g_free(found);
            }
            const char* argv[] = { tool.c_str(), "browse", nullptr };
            GError* error = nullptr;
            // Reports only a failure to start, not how the tool ends.
            if (g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error))
                return {};
            std::string message = error->message;
            g_error_free(error);
            return message;
        },
    };
}

UriLauncher& uriLauncher()
{
    static UriLauncher launcher = systemUriLauncher();
    return launcher;
}

} // namespace velmora::screens
