#include "ContentBlockerConverter/Entries/BrowserRequirements.h"

#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

namespace velmora {
namespace {

// One pass without an early exit, 16 bytes at a time where the processor
// allows: the texts checked run to whole domain lists, and nearly all pass.
bool isLowerCaseAscii(std::string_view text)
{
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    unsigned found = 0;
#if defined(__SSE2__)
    // Bytes from 0x80 are negative as signed bytes: their sign bits are the
    // mask; 'A' to 'Z' are those above '@' and below '['.
    const __m128i beforeA = _mm_set1_epi8('A' - 1);
    const __m128i afterZ = _mm_set1_epi8('Z' + 1);
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(bytes, beforeA), _mm_cmplt_epi8(bytes, afterZ));
        found |= static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(bytes, upper)));
    }
#endif
    for (; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        found |= (byte >= 0x80) | (static_cast<unsigned char>(byte - 'A') < 26);
    }
    return found == 0;
}

std::optional<std::string> domainListRefusal(std::string_view key, const DomainList& domains)
{
    if (domains.empty())
        return std::string("empty ").append(key);
    // Lists run to thousands of domains and nearly all pass: their text is
    // checked in one go, the domains one by one only to name a fault.
    const DomainList::Suffixes* suffixes = domains.wildcardSuffixes();
    if (!domains.containsEmpty() && isLowerCaseAscii(domains.heldText()) && (!suffixes || isLowerCaseAscii(suffixes->text())))
        return std::nullopt;
    std::optional<std::string> refusal;
    domains.anyOf([&](std::string_view domain) {
        if (domain.empty())
            refusal = std::string("empty domain in ").append(key);
        else if (!isLowerCaseAscii(domain))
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
    if (trigger.ifDomain && trigger.unlessDomain)
        return "both if-domain and unless-domain";
    if (trigger.ifDomain)
        return domainListRefusal("if-domain", *trigger.ifDomain);
    if (trigger.unlessDomain)
        return domainListRefusal("unless-domain", *trigger.unlessDomain);
    return std::nullopt;
}

} // namespace velmora
