#pragma once
// The browser version the app's rules target, as a dotted text: the Safari
// release whose content-blocker format WebKitGTK's runtime version matches.
// The table lives in systemVersionForWebKit.

#include <string>

namespace velmora {

// WebKitGTK 2.40 and later -> "16.4"; 2.36 to 2.38 -> "15.4"; older -> "14.0".
std::string systemVersionForWebKit(unsigned major, unsigned minor);
// For the WebKitGTK library the process runs with.
std::string systemVersion();

} // namespace velmora
