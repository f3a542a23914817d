#pragma once
// The browser's "Turn off blocking on this site" switch, without the window:
// the site of a page is the host of its http(s) address, as the allow list
// keeps hosts, without a leading "www." (so the switch covers the site's
// other subdomains too). Turning blocking off adds the site to the allow
// list (AllowList.h), which every content blocker and the engine honour.
//
//   siteOfAddress("https://www.Example.org/page")   -> "example.org"
//   siteOfAddress("about:blank")                    -> nothing: no switch

#include "Velmora/Platform/UserDefaults.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora::browser {

std::optional<std::string> siteOfAddress(std::string_view address);

// Whether blocking is off on the page's site: the allow list allows its host.
bool blockingIsOff(UserDefaults& userDefaults, std::string_view address);
// Turns blocking off (adds the site) or on (removes the site and every
// allowed host the page's host is under, so that the switch does what it
// says). False when the address has no site, or nothing changed.
bool setBlockingOff(UserDefaults& userDefaults, std::string_view address, bool off);

} // namespace velmora::browser
