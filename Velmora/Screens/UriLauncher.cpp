/*
 * Wraps GIO's default handlers in two replaceable functions, one to open an address and one to ask
 * for a mail program, and keeps them in a single object that openUri calls through.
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
    };
}

UriLauncher& uriLauncher()
{
    // Built on the first call and handed out by reference, so assigning to it changes what later
    // openUri calls use.
    static UriLauncher launcher = systemUriLauncher();
    return launcher;
}

} // namespace velmora::screens
