/*
 * Maps the WebKitGTK runtime version to a browser version, testing the newest threshold first, so
 * 2.38 fails the first test and gives "15.4".
 */
#include "Velmora/Platform/SystemVersion.h"

#include <webkit/webkit.h>

namespace velmora {

std::string systemVersionForWebKit(unsigned major, unsigned minor)
{
    if (major > 2 || (major == 2 && minor >= 40))
        return "16.4";
    if (major == 2 && minor >= 36)
        return "15.4";
    return "14.0";
}

std::string systemVersion()
{
    return systemVersionForWebKit(webkit_get_major_version(), webkit_get_minor_version());
}

} // namespace velmora
