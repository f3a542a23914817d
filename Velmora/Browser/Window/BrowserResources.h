#pragma once
// The browser window's interface files, a resource bundle of their own
// (resources/browser). Registering more than once is harmless.

namespace velmora::browser {

void registerBrowserResources();

} // namespace velmora::browser
