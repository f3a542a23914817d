#pragma once
// The platform services the screens work with, set once by the app at
// start-up (tests set in-memory ones) before the first screen is built.

#include "Velmora/Platform/AppServices.h"
#include "Velmora/Platform/BrowserSides.h"

#include <memory>

namespace velmora::screens {

void setScreenServices(std::shared_ptr<AppServices> services);
// Fatal when none were set: screens cannot work without them.
AppServices& screenServices();
bool hasScreenServices();
// The browser sides' manager of the services (GNOME Web's side); null in
// tests with an in-memory manager.
BrowserSidesBlockerManager* screenBrowserSides();

} // namespace velmora::screens
