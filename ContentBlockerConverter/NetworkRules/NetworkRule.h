#pragma once

#include "ContentBlockerConverter/Rules/Rule.h"
#include "ContentBlockerConverter/Support/SafariVersion.h"

#include <cstdint>
#include <optional>

namespace velmora {

// Document-level options of a network rule, as a bit set.
struct Option {
    enum : std::uint16_t {
        elemhide = 1,
        generichide = 2,
        genericblock = 4,
        specifichide = 8,
        jsinject = 16,
        urlblock = 32,
        content = 64,
        document = 128,
        popup = 256,
    };
    // The options only an exception rule may carry.
    static constexpr std::uint16_t whitelistOnlyMask = 127;

    std::uint16_t rawValue = 0;

    constexpr bool contains(std::uint16_t bits) const { return (rawValue & bits) == bits; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr void insert(std::uint16_t bits) { rawValue |= bits; }
    constexpr void remove(std::uint16_t bits) { rawValue &= static_cast<std::uint16_t>(~bits); }
    friend constexpr bool operator==(Option, Option) = default;
};

// Request types of a network rule, as a bit set; all eleven bits = every type.
struct ContentType {
    enum : std::uint16_t {
        image = 1,
        stylesheet = 2,
        script = 4,
        media = 8,
        xmlHttpRequest = 16,
        other = 32,
        websocket = 64,
        font = 128,
        document = 256,
        subdocument = 512,
        ping = 1024,
    };
    static constexpr std::uint16_t allTypes = 2047;

    std::uint16_t rawValue = 0;

    static constexpr ContentType all() { return ContentType { allTypes }; }
    constexpr bool contains(std::uint16_t bits) const { return (rawValue & bits) == bits; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool isAll() const { return rawValue == allTypes; }
    constexpr void insert(std::uint16_t bits) { rawValue |= bits; }
    constexpr void remove(std::uint16_t bits) { rawValue &= static_cast<std::uint16_t>(~bits); }
    friend constexpr bool operator==(ContentType, ContentType) = default;
};

// A request rule: "||ads.example.org^$script,third-party" blocks third-party
// scripts from that host; "@@||example.org^$document" switches blocking off
// on a site. Create with NetworkRule::parse; see NetworkRuleParser for the
// text operations other stages share.
class NetworkRule final : public Rule {
public:
    // Parses `ruleText` for the target `version`: splits off "@@" and the
    // options, applies every option, derives the URL expression and
    // validates, in that order; the first failure is returned.
    static ParseResult<std::shared_ptr<NetworkRule>> parse(std::string_view ruleText, SafariVersion version);

    // The pattern is written between slashes ("/banner\d+/").
    bool isRegexRule() const;
    // True when `badfilterRule` (a rule carrying $badfilter) cancels this rule.
    bool negatesBadfilter(const NetworkRule& badfilterRule) const;

    bool isDocumentWhiteList = false;
    bool isUrlBlock = false;
    bool isCssExceptionRule = false;
    bool isJsInject = false;
    bool isCheckThirdParty = false;
    bool isThirdParty = false;
    bool isMatchCase = false;
    bool isWebSocket = false;
    bool badfilter = false;
    ContentType permittedContentType = ContentType::all();
    ContentType restrictedContentType;
    Option enabledOptions;
    Option disabledOptions;
    std::string urlRuleText;
    std::optional<std::string> urlRegExpSource;

    explicit NetworkRule(std::string_view ruleText) : Rule(Kind::network, ruleText) {}

private:
    ParseResult<void> parseOptions(std::string_view options, SafariVersion version);
    ParseResult<void> parseOption(std::string_view name, std::string_view value, SafariVersion version);
    ParseResult<void> validate(SafariVersion version) const;
};

inline const NetworkRule* Rule::asNetworkRule() const
{
    return isNetworkRule() ? static_cast<const NetworkRule*>(this) : nullptr;
}

inline NetworkRule* Rule::asNetworkRule()
{
    return isNetworkRule() ? static_cast<NetworkRule*>(this) : nullptr;
}

} // namespace velmora
