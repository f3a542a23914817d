#pragma once
// Runs `velmora browse`: one libadwaita application with one browser window
// on `address` (a blank page when empty). Returns the exit status.

#include "Velmora/Platform/AppPaths.h"

#include <string>

namespace velmora::browser {

int runBrowser(const AppPaths& paths, const std::string& address);

} // namespace velmora::browser
