#include "ContentBlockerConverter/Entries/BrowserRequirements.h"

#include "ContentBlockerConverter/Support/UrlFilterParts.h"
#include "Text/Text.h"

#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

bool isEscaped(std::string_view text, std::size_t at)
{
    std::size_t backslashes = 0;
    while (at > backslashes && text[at - 1 - backslashes] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// The browser's expression parser refuses a character class whose range
// runs backwards ("[z-a]", "[0}-9]", "[a-\\]]"): its first such range.
std::optional<std::string> classRangeRefusal(std::string_view filter)
{
    for (std::size_t open = filter.find('['); open != std::string_view::npos; open = filter.find('[', open + 1)) {
        if (isEscaped(filter, open))
            continue;
        std::size_t i = open + 1;
        if (i < filter.size() && filter[i] == '^')
            ++i;
        // One member: a byte, or an escaped one standing for itself.
        auto member = [&](std::size_t& at) {
            const char c = filter[at] == '\\' && at + 1 < filter.size() ? filter[++at] : filter[at];
            ++at;
            return static_cast<unsigned char>(c);
        };
        while (i < filter.size() && filter[i] != ']') {
            const std::size_t start = i;
            const unsigned char low = member(i);
            if (i + 1 < filter.size() && filter[i] == '-' && filter[i + 1] != ']') {
                ++i;
                const unsigned char high = member(i);
                if (low > high)
                    return "character class range out of order in url-filter: " + std::string(filter.substr(start, i - start));
            }
        }
        open = i;
        if (open >= filter.size())
            break;
    }
    return std::nullopt;
}

struct ByteCounts {
    bool odd = false; // a byte that is not printable ASCII
    std::size_t quantifiers = 0; // "*", "+" and "?", wherever they are
};

#if defined(__SSE2__)
// The bits of `bytes` that are not printable ASCII, and those that are
// quantifiers.
struct BlockMasks {
    unsigned odd;
    unsigned quantifiers;
};

BlockMasks masksOf(__m128i bytes)
{
    // Printable when 0x20 <= byte < 0x7f: as signed bytes, above 0x1f and
    // below 0x7f (0x80 and up are negative).
    const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1f)), _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x7f)));
    const __m128i quantifier = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('*')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('+'))),
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('?')));
    return { static_cast<unsigned>(_mm_movemask_epi8(printable)) ^ 0xffffU, static_cast<unsigned>(_mm_movemask_epi8(quantifier)) };
}

// Few bits are set: cleared one by one, as the build does not assume a
// popcount instruction.
std::size_t bitsSet(unsigned mask)
{
    std::size_t count = 0;
    for (; mask; mask &= mask - 1)
        ++count;
    return count;
}
#endif

ByteCounts countBytes(std::string_view text)
{
    const char* data = text.data();
    const std::size_t size = text.size();
#if defined(__SSE2__)
    // Sixteen bytes at a time; the last few as the last sixteen, the lanes
    // counted already left out, and a filter shorter than that in a block
    // filled up with a plain byte.
    unsigned odd = 0;
    std::size_t quantifiers = 0;
    if (size < 16) {
        char block[16];
        std::memset(block, 'a', sizeof block);
        std::memcpy(block, data, size);
        const BlockMasks masks = masksOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)));
        return { masks.odd != 0, bitsSet(masks.quantifiers) };
    }
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const BlockMasks masks = masksOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
        odd |= masks.odd;
        quantifiers += bitsSet(masks.quantifiers);
    }
    if (i < size) {
        const unsigned fresh = 0xffffU << (16 - (size - i)) & 0xffffU;
        const BlockMasks masks = masksOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + size - 16)));
        odd |= masks.odd & fresh;
        quantifiers += bitsSet(masks.quantifiers & fresh);
    }
    return { odd != 0, quantifiers };
#else
    bool odd = false;
    std::size_t quantifiers = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        odd |= !isUrlFilterByte(byte);
        quantifiers += static_cast<std::size_t>((byte == '*') | (byte == '+') | (byte == '?'));
    }
    return { odd, quantifiers };
#endif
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
    // Nearly all filters pass: one pass finds whether any byte needs a
    // closer look (quantifiers inside brackets and escaped ones counted too,
    // so that the count is one from above).
    const ByteCounts counts = countBytes(urlFilter);
    if (!counts.odd) {
        // The scheme and subdomains written ahead of a host ("||") hold two
        // classes and no range out of order, and end outside a class: the
        // ranges are looked for after them.
        std::string_view ranged = urlFilter;
        if (ranged.starts_with(urlFilterParts::hostStart))
            ranged.remove_prefix(urlFilterParts::hostStart.size());
        if (ranged.find('-') != std::string_view::npos) {
            if (auto refusal = classRangeRefusal(ranged))
                return refusal;
        }
        if (counts.quantifiers <= kMaximumUrlFilterQuantifiers)
            return std::nullopt;
    }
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
