#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Allowlist-rule texts for a browser-extension host:
//
//   WebExtensionHelpers helpers;
//   helpers.makeAllowlistRule("example.org");          // "@@||example.org^$document"
//   helpers.domainFromAllowlistRule("@@||example.org^$document");  // "example.org"
//   helpers.ruleAppliesToDomain("example.org", "example.org##.ad");  // true
//
// Prefix and suffix tests count user-perceived characters.
class WebExtensionHelpersProtocol {
public:
    virtual ~WebExtensionHelpersProtocol() = default;
    // True when `domain` is, by exact text, one of the domains `ruleText`
    // names: its permitted and restricted domains and, for a network rule,
    // the host its pattern starts with. Parsed as a single rule for Safari 13.
    virtual bool ruleAppliesToDomain(std::string_view domain, std::string_view ruleText) const = 0;
    virtual std::string makeAllowlistRule(std::string_view domain) const = 0;
    virtual std::string domainFromAllowlistRule(std::string_view rule) const = 0;
    virtual std::string makeInvertedAllowlistRule(std::string_view domains) const = 0;
    virtual std::string domainsFromInvertedAllowlistRule(std::string_view rule) const = 0;
};

class WebExtensionHelpers final : public WebExtensionHelpersProtocol {
public:
    bool ruleAppliesToDomain(std::string_view domain, std::string_view ruleText) const override;
    std::string makeAllowlistRule(std::string_view domain) const override;
    std::string domainFromAllowlistRule(std::string_view rule) const override;
    std::string makeInvertedAllowlistRule(std::string_view domains) const override;
    std::string domainsFromInvertedAllowlistRule(std::string_view rule) const override;
};

} // namespace velmora
