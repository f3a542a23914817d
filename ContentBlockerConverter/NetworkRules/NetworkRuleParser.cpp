#include "ContentBlockerConverter/NetworkRules/NetworkRuleParser.h"

#include "ContentBlockerConverter/NetworkRules/PrefixMatcher.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace velmora::NetworkRuleParser {
namespace {

enum class HostByte : std::uint8_t { other, name, inner, terminator };

// Bytes of a host name in a URL pattern: lower-case letters, digits and
// anything non-ASCII anywhere, "-" and "." after the first byte; "$", "/"
// and "^" end it.
constexpr std::array<HostByte, 256> kHostBytes = [] {
    std::array<HostByte, 256> bytes {};
    for (std::size_t c = 'a'; c <= 'z'; ++c)
        bytes[c] = HostByte::name;
    for (std::size_t c = '0'; c <= '9'; ++c)
        bytes[c] = HostByte::name;
    for (std::size_t c = 0x80; c < 256; ++c)
        bytes[c] = HostByte::name;
    bytes['-'] = HostByte::inner;
    bytes['.'] = HostByte::inner;
    bytes['$'] = HostByte::terminator;
    bytes['/'] = HostByte::terminator;
    bytes['^'] = HostByte::terminator;
    return bytes;
}();

} // namespace

ParseResult<RuleParts> parseRuleText(std::string_view ruleText)
{
    if (ruleText.empty())
        return syntaxError(SyntaxErrorCode::networkRuleTooShort);

    const bool whitelist = ruleText.starts_with("@@");
    const std::size_t patternStart = whitelist ? 2 : 0;
    const std::size_t last = ruleText.size() - 1;

    // Walk back to the last "$" that is neither escaped nor the end of a
    // regular expression ("/banner$/").
    std::size_t i = ruleText.size();
    while (i > patternStart) {
        // memrchr scans many bytes per step; most rules hold one "$" or none.
        const void* found = memrchr(ruleText.data() + patternStart, '$', i - patternStart);
        if (!found)
            break;
        i = static_cast<std::size_t>(static_cast<const char*>(found) - ruleText.data());
        if (i > patternStart && ruleText[i - 1] == '\\')
            continue;
        if (i < last && ruleText[i + 1] == '/')
            continue;
        if (i == last)
            break; // a trailing "$" belongs to the pattern
        return RuleParts { ruleText.substr(patternStart, i - patternStart), ruleText.substr(i + 1), whitelist };
    }
    return RuleParts { ruleText.substr(patternStart), std::nullopt, whitelist };
}

DomainInfo extractDomain(std::string_view pattern)
{
    std::size_t start = 0;
    if (auto match = PrefixMatcher::urlPrefixes().matchPrefix(pattern))
        start = match->lastIndex + 1;

    std::size_t end = start;
    for (; end < pattern.size(); ++end) {
        switch (kHostBytes[static_cast<unsigned char>(pattern[end])]) {
        case HostByte::name:
            continue;
        case HostByte::inner:
            if (end == start)
                return {};
            continue;
        case HostByte::terminator:
            if (end == start)
                return {};
            break;
        case HostByte::other:
            return {};
        }
        break;
    }

    // Shorter names are more likely a fragment of a path than a host.
    if (end - start <= 4)
        return {};
    return DomainInfo { pattern.substr(start, end - start), pattern.size() - end > 1 };
}

} // namespace velmora::NetworkRuleParser
