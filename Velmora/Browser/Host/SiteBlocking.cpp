/*
 * Turns a page address into a host and reads or changes the allow list for it. Both the query and
 * the switch start from hostOfAddress, and the state lives in the UserDefaults passed in, through
 * an AllowList made for each call.
 */
#include "Velmora/Browser/Host/SiteBlocking.h"

#include "Velmora/Platform/AllowList.h"

#include <algorithm>

namespace velmora::browser {

namespace {

// The page's host, as the allow list keeps hosts.
std::optional<std::string> hostOfAddress(std::string_view address)
{
    // Schemes are compared in lower case only; about:, file: and other addresses have no host to
    // switch.
    if (!address.starts_with("http://") && !address.starts_with("https://"))
        return std::nullopt;
    auto host = AllowList::normalizeHost(address);
    if (!host)
        return std::nullopt;
    return *host;
}

} // namespace

std::optional<std::string> siteOfAddress(std::string_view address)
{
    std::optional<std::string> host = hostOfAddress(address);
    if (host && host->starts_with("www.") && host->find('.', 4) != std::string::npos)
        host->erase(0, 4);
    return host;
}

bool blockingIsOff(UserDefaults& userDefaults, std::string_view address)
{
    std::optional<std::string> host = hostOfAddress(address);
    return host && AllowList(userDefaults).allows(*host);
}

bool setBlockingOff(UserDefaults& userDefaults, std::string_view address, bool off)
{
    std::optional<std::string> host = hostOfAddress(address);
    std::optional<std::string> site = siteOfAddress(address);
    if (!host || !site)
        return false;
    AllowList list(userDefaults);
    if (off)
        return !list.add({ *site }).empty();
    std::vector<std::string> covering;
    for (const std::string& allowed : list.hosts())
        if (AllowList::matches({ allowed }, *host))
            covering.push_back(allowed);
    return !covering.empty() && !list.remove(covering).empty();
}

} // namespace velmora::browser
