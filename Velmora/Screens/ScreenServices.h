#pragma once
// The platform services the screens work with, set once by the app at
// start-up (tests set in-memory ones) before the first screen is built.

#include "Velmora/Platform/AppServices.h"

#include <memory>

namespace velmora::screens {

void setScreenServices(std::shared_ptr<AppServices> services);
// Fatal when none were set: screens cannot work without them.
AppServices& screenServices();
bool hasScreenServices();

} // namespace velmora::screens
