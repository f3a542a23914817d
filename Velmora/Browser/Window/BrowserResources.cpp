/*
 * Registers the browser's resource bundle with GIO on the first call; later calls find the static
 * already set.
 */
#include "Velmora/Browser/Window/BrowserResources.h"

#include <gio/gio.h>

GResource* velmora_browser_get_resource(void);

namespace velmora::browser {

void registerBrowserResources()
{
    static const bool registered = [] {
        g_resources_register(velmora_browser_get_resource());
        return true;
    }();
    (void)registered;
}

} // namespace velmora::browser
