#include "ContentBlockerConverter/Entries/BrowserRequirements.h"

#include "ContentBlockerConverter/Support/Text.h"

#include <string_view>

namespace velmora {
namespace {

// A domain as it is held: `item` alone, or a wildcard's stem that takes
// each of `suffixes` after it.
bool isBrowserItem(std::string_view item, const DomainList::Suffixes* suffixes)
{
    if (item.starts_with('*'))
        item.remove_prefix(1);
    if (!suffixes)
        return !item.empty() && item.size() <= kMaximumDomainBytes && text::isHostNameText(item);
    return suffixes->isHostNameText() && item.size() + suffixes->longest() <= kMaximumDomainBytes && text::isHostNameText(item);
}

std::optional<std::string> domainListRefusal(std::string_view key, const DomainList& domains)
{
    if (domains.empty())
        return std::string("empty ").append(key);
    // Lists run to thousands of domains and nearly all pass: the items are
    // checked as they are held, a wildcard's domains one by one only to
    // name a fault.
    if (!domains.anyItem([](std::string_view item, const DomainList::Suffixes* suffixes) { return !isBrowserItem(item, suffixes); }))
        return std::nullopt;
    std::optional<std::string> refusal;
    domains.anyOf([&](std::string_view domain) {
        if (domain.empty() || domain == "*")
            refusal = std::string("empty domain in ").append(key);
        else if (!isBrowserDomain(domain))
            refusal = std::string("domain not a host name in ").append(key).append(": ").append(domain);
        return refusal.has_value();
    });
    return refusal;
}

// Printable ASCII: the browser refuses NUL and bytes from 0x80, and no
// address holds another control byte.
bool isUrlFilterByte(unsigned char byte)
{
    return byte >= 0x20 && byte < 0x7f;
}

std::string hexByte(unsigned char byte)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    return { '0', 'x', digits[byte >> 4], digits[byte & 15] };
}

} // namespace

bool isBrowserDomain(std::string_view domain)
{
    return isBrowserItem(domain, nullptr);
}

std::optional<std::string> urlFilterRefusal(std::string_view urlFilter)
{
    if (urlFilter.empty())
        return "empty url-filter";
    if (urlFilter.size() > kMaximumUrlFilterBytes)
        return "url-filter longer than " + std::to_string(kMaximumUrlFilterBytes) + " bytes";
    std::size_t quantifiers = 0;
    bool inBrackets = false;
    for (std::size_t i = 0; i < urlFilter.size(); ++i) {
        const auto byte = static_cast<unsigned char>(urlFilter[i]);
        if (!isUrlFilterByte(byte))
            return "byte " + hexByte(byte) + " in url-filter";
        switch (byte) {
        case '\\':
            // The escaped byte is checked as any other, and stands for itself.
            if (i + 1 < urlFilter.size() && !isUrlFilterByte(static_cast<unsigned char>(urlFilter[i + 1])))
                return "byte " + hexByte(static_cast<unsigned char>(urlFilter[i + 1])) + " in url-filter";
            ++i;
            break;
        case '[': inBrackets = true; break;
        case ']': inBrackets = false; break;
        case '*':
        case '+':
        case '?': quantifiers += !inBrackets; break;
        default: break;
        }
    }
    if (quantifiers > kMaximumUrlFilterQuantifiers)
        return "more than " + std::to_string(kMaximumUrlFilterQuantifiers) + " quantifiers in url-filter";
    return std::nullopt;
}

std::optional<std::string> browserRefusal(const BlockerEntry& entry)
{
    const BlockerEntry::Trigger& trigger = entry.trigger;
    if (!trigger.urlFilter)
        return "empty url-filter";
    if (auto refusal = urlFilterRefusal(*trigger.urlFilter))
        return refusal;
    if (trigger.ifDomain && trigger.unlessDomain)
        return "both if-domain and unless-domain";
    if (trigger.ifDomain)
        return domainListRefusal("if-domain", *trigger.ifDomain);
    if (trigger.unlessDomain)
        return domainListRefusal("unless-domain", *trigger.unlessDomain);
    return std::nullopt;
}

} // namespace velmora
