#include "ContentBlockerConverter/Entries/BrowserRequirements.h"

#include <string_view>
#include <vector>

namespace velmora {
namespace {

// One pass without an early exit, which the compiler vectorises: the texts
// checked run to whole domain lists, and nearly all pass.
bool isLowerCaseAscii(std::string_view text)
{
    unsigned char found = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        found |= static_cast<unsigned char>((byte >= 0x80) | (static_cast<unsigned char>(byte - 'A') < 26));
    }
    return found == 0;
}

std::optional<std::string> domainListRefusal(std::string_view key, const DomainList& domains)
{
    if (domains.empty())
        return std::string("empty ").append(key);
    // Lists run to thousands of domains and nearly all pass: their text is
    // checked in one go, the domains one by one only to name a fault.
    if (!domains.containsEmpty() && isLowerCaseAscii(domains.text()))
        return std::nullopt;
    for (std::string_view domain : domains) {
        if (domain.empty())
            return std::string("empty domain in ").append(key);
        if (!isLowerCaseAscii(domain))
            return std::string("domain not lower-case ASCII in ").append(key).append(": ").append(domain);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> browserRefusal(const BlockerEntry& entry)
{
    const BlockerEntry::Trigger& trigger = entry.trigger;
    if (!trigger.urlFilter || trigger.urlFilter->empty())
        return "empty url-filter";
    if (trigger.ifDomain && trigger.unlessDomain)
        return "both if-domain and unless-domain";
    if (trigger.ifDomain)
        return domainListRefusal("if-domain", *trigger.ifDomain);
    if (trigger.unlessDomain)
        return domainListRefusal("unless-domain", *trigger.unlessDomain);
    return std::nullopt;
}

} // namespace velmora
