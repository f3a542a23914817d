/*
 * Builds and takes apart the texts of allowlist rules, and tells whether a rule names a given
 * domain. The text methods only add or remove a fixed prefix and suffix, without checking that
 * what lies between is a domain. The domain test parses the rule instead and compares whole
 * strings, so a subdomain does not match its parent.
 */
#include "ContentBlockerConverter/WebExtensionHelpers.h"

#include "ContentBlockerConverter/NetworkRules/NetworkRule.h"
#include "ContentBlockerConverter/NetworkRules/NetworkRuleParser.h"
#include "ContentBlockerConverter/RuleFactory/RuleFactory.h"
#include "Text/Text.h"

#include <algorithm>

namespace velmora {
namespace {

constexpr std::string_view kAllowlistPrefix = "@@||";
constexpr std::string_view kAllowlistSuffix = "^$document";
constexpr std::string_view kInvertedAllowlistPrefix = "@@||*$document,domain=~";

std::string_view removePrefix(std::string_view text, std::string_view prefix)
{
    return text::hasCharacterPrefix(text, prefix) ? text.substr(prefix.size()) : text;
}

std::string_view removeSuffix(std::string_view text, std::string_view suffix)
{
    return text::hasCharacterSuffix(text, suffix) ? text.substr(0, text.size() - suffix.size()) : text;
}

} // namespace

bool WebExtensionHelpers::ruleAppliesToDomain(std::string_view domain, std::string_view ruleText) const
{
    auto rule = RuleFactory::createRule(ruleText, SafariVersion::safari13());
    // Both levels of the result must hold something; text that gives no rule applies to no domain.
    if (!rule || !*rule)
        return false;
    const Rule& parsed = **rule;
    auto matches = [&](const std::vector<std::string>& list) { return std::find(list.begin(), list.end(), domain) != list.end(); };
    if (matches(parsed.permittedDomains) || matches(parsed.restrictedDomains))
        return true;
    if (const NetworkRule* network = parsed.asNetworkRule()) {
        auto info = NetworkRuleParser::extractDomain(network->urlRuleText);
        // Without the empty check, an empty `domain` would match a pattern that has no host.
        return !info.domain.empty() && info.domain == domain;
    }
    return false;
}

// Adds only what is absent, so a finished rule comes back unchanged and "@@||example.org" gains
// just the suffix.
std::string WebExtensionHelpers::makeAllowlistRule(std::string_view domain) const
{
    std::string rule;
    if (!text::hasCharacterPrefix(domain, kAllowlistPrefix))
        rule.append(kAllowlistPrefix);
    rule.append(domain);
    if (!text::hasCharacterSuffix(rule, kAllowlistSuffix))
        rule.append(kAllowlistSuffix);
    return rule;
}

std::string WebExtensionHelpers::domainFromAllowlistRule(std::string_view rule) const
{
    // Each end is removed only if present, so a bare domain passes through.
    return std::string(removeSuffix(removePrefix(rule, kAllowlistPrefix), kAllowlistSuffix));
}

std::string WebExtensionHelpers::makeInvertedAllowlistRule(std::string_view domains) const
{
    if (text::hasCharacterPrefix(domains, kInvertedAllowlistPrefix))
        return std::string(domains);
    // The text follows the "~" directly, so that mark covers only the first domain in `domains`.
    return std::string(kInvertedAllowlistPrefix) + std::string(domains);
}

std::string WebExtensionHelpers::domainsFromInvertedAllowlistRule(std::string_view rule) const
{
    return std::string(removePrefix(rule, kInvertedAllowlistPrefix));
}

} // namespace velmora
