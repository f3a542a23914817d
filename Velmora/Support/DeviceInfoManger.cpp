/*
 * Gathers the app's name and version and describes the machine from uname() and the os-release
 * data. The functions that query the system hand the raw values to deviceModelFromMachineField and
 * platformNameFrom, which depend on their arguments alone and so can be tested with fixed input.
 */
#include "Velmora/Support/DeviceInfoManger.h"

#include "Velmora/Support/AppSettings.h"

#include <glib.h>
#include <sys/utsname.h>

#include <cstring>

namespace velmora::DeviceInfoManger {

std::string appDisplayName()
{
    return std::string(AppSettings::appDisplayName);
}

std::string appVersion()
{
    return VELMORA_VERSION;
}

std::string deviceModelFromMachineField(std::string_view field)
{
    std::string model;
    for (char byte : field) {
        if (byte != '\0')
            model += byte;
    }
    return model;
}

std::string deviceModel()
{
    struct utsname name {};
    // A failed uname() gives an empty model rather than an error.
    if (uname(&name) != 0)
        return {};
    return deviceModelFromMachineField(std::string_view(name.machine, sizeof name.machine));
}

// Either part may be empty: no distribution name gives "Linux, Linux 6.1.0", and no kernel release
// leaves the name alone.
std::string platformNameFrom(std::string_view prettyName, std::string_view kernelRelease)
{
    std::string name = prettyName.empty() ? "Linux" : std::string(prettyName);
    if (!kernelRelease.empty())
        name += ", Linux " + std::string(kernelRelease);
    return name;
}

std::string platformName()
{
    std::string pretty;
    // Tries the fuller name first and stops at the first one present; the returned string is owned
    // here and must be freed.
    for (const char* key : { G_OS_INFO_KEY_PRETTY_NAME, G_OS_INFO_KEY_NAME }) {
        if (char* value = g_get_os_info(key)) {
            pretty = value;
            g_free(value);
            break;
        }
    }
    struct utsname name {};
    std::string release;
    if (uname(&name) == 0)
        release = deviceModelFromMachineField(std::string_view(name.release, strnlen(name.release, sizeof name.release)));
    return platformNameFrom(pretty, release);
}

} // namespace velmora::DeviceInfoManger
