/*
 * Keeps one shared AppServices pointer for the whole process, which the setter replaces and the
 * other functions read.
 */
#include "Velmora/Screens/ScreenServices.h"

#include <glib.h>

namespace velmora::screens {

namespace {
std::shared_ptr<AppServices>& current()
{
    // Created on first use, so it does not depend on the initialisation order of other statics.
    static std::shared_ptr<AppServices> services;
    return services;
}
}

void setScreenServices(std::shared_ptr<AppServices> services)
{
    current() = std::move(services);
}

AppServices& screenServices()
{
    if (!current())
        g_error("the screens were built before the app's services were set");
    return *current();
}

bool hasScreenServices()
{
    return current() != nullptr;
}

BrowserSidesBlockerManager* screenBrowserSides()
{
    if (!current())
        return nullptr;
    return dynamic_cast<BrowserSidesBlockerManager*>(&current()->contentBlockerManager());
}

} // namespace velmora::screens
