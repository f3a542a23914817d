#pragma once
// Opening addresses (mail, store pages, review link) with the desktop's
// default handler, and starting the browser. Tests put a recorder in its
// place.
//
// `openUri` returns an error text when the handler could not be started
// (empty on success). `canSendMail` is true when some application handles
// "mailto" addresses. `openBrowser` starts `velmora browse` (the tool beside
// this program, else the one on the PATH) and returns an error text too.

#include <functional>
#include <string>

namespace velmora::screens {

struct UriLauncher {
    std::function<std::string(const std::string& uri)> open;
    std::function<bool()> canSendMail;
    std::function<std::string()> openBrowser;
};

UriLauncher& uriLauncher();
// The real launcher (GIO's default handlers).
UriLauncher systemUriLauncher();

inline std::string openUri(const std::string& uri) { return uriLauncher().open(uri); }

} // namespace velmora::screens
