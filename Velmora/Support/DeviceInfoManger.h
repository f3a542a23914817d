#pragma once
// The app's name and version and the device model, for the feedback mail.

#include <string>
#include <string_view>

namespace velmora::DeviceInfoManger {

std::string appDisplayName();  // "Velmora"
std::string appVersion();      // the project version, e.g. "1.0.0"
std::string deviceModel();     // uname()'s machine field, e.g. "x86_64"
// The machine field's bytes as characters, zero bytes left out.
std::string deviceModelFromMachineField(std::string_view field);

} // namespace velmora::DeviceInfoManger
