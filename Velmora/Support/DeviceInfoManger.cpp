/*
 * Supplies the name, version and machine type that the feedback mail reports.
 */
#include "Velmora/Support/DeviceInfoManger.h"

#include "Velmora/Support/AppSettings.h"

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
    // Zero bytes are dropped wherever they stand, not just at the end: "ab\0cd\0" gives "abcd".
    for (char byte : field) {
        if (byte != '\0')
            model += byte;
    }
    return model;
}

std::string deviceModel()
{
    struct utsname name {};
    if (uname(&name) != 0)
        return {};
    // The whole fixed-size array is passed, including the bytes after the text's end.
    return deviceModelFromMachineField(std::string_view(name.machine, sizeof name.machine));
}

} // namespace velmora::DeviceInfoManger
