#pragma once
// The app's name and version, the device model and the system, for the
// feedback mail.

#include <string>
#include <string_view>

namespace velmora::DeviceInfoManger {

std::string appDisplayName();  // "Velmora"
std::string appVersion();      // the project version, e.g. "1.0.0"
std::string deviceModel();     // uname()'s machine field, e.g. "x86_64"
// The machine field's bytes as characters, zero bytes left out.
std::string deviceModelFromMachineField(std::string_view field);
// The distribution and the kernel, e.g. "Debian GNU/Linux 12 (bookworm),
// Linux 6.1.0-18-amd64": os-release's PRETTY_NAME (its NAME, else "Linux")
// and uname()'s release.
std::string platformName();
std::string platformNameFrom(std::string_view prettyName, std::string_view kernelRelease);

} // namespace velmora::DeviceInfoManger
