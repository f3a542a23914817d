/*
 * Finds the first rule an entry breaks and returns it as text, or nothing when all hold. The
 * url-filter and the pair of conditions are tested first, then the one list present goes to a
 * helper. The helper walks single domains only after its whole-text checks fail.
 */
#include "ContentBlockerConverter/Entries/BrowserRequirements.h"

#include "ContentBlockerConverter/Support/Text.h"

#include <string_view>
#include <vector>

namespace velmora {
namespace {

std::optional<std::string> domainListRefusal(std::string_view key, const DomainList& domains)
{
    if (domains.empty())
        return std::string("empty ").append(key);
    // Lists run to thousands of domains and nearly all pass: their text is
    // checked in one go, the domains one by one only to name a fault.
    const DomainList::Suffixes* suffixes = domains.wildcardSuffixes();
    // An empty domain leaves no byte in the joined text, so it is asked for separately; a wildcard
    // adds only its stem there, so its suffixes are asked too.
    if (!domains.containsEmpty() && text::isLowerCaseAscii(domains.heldText()) && (!suffixes || suffixes->isLowerCaseAscii()))
        return std::nullopt;
    std::optional<std::string> refusal;
    domains.anyOf([&](std::string_view domain) {
        if (domain.empty())
            refusal = std::string("empty domain in ").append(key);
        else if (!text::isLowerCaseAscii(domain))
            refusal = std::string("domain not lower-case ASCII in ").append(key).append(": ").append(domain);
        return refusal.has_value();
    });
    return refusal;
}

} // namespace

std::optional<std::string> browserRefusal(const BlockerEntry& entry)
{
    const BlockerEntry::Trigger& trigger = entry.trigger;
    if (!trigger.urlFilter || trigger.urlFilter->empty())
        return "empty url-filter";
    // Presence counts, not content: an empty if-domain beside an unless-domain is reported here.
    if (trigger.ifDomain && trigger.unlessDomain)
        return "both if-domain and unless-domain";
    if (trigger.ifDomain)
        return domainListRefusal("if-domain", *trigger.ifDomain);
    if (trigger.unlessDomain)
        return domainListRefusal("unless-domain", *trigger.unlessDomain);
    return std::nullopt;
}

} // namespace velmora
