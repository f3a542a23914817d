#pragma once

#include "ContentBlockerConverter/Rules/SyntaxError.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class NetworkRule;
class CosmeticRule;

// The base of every parsed filter rule. Rule objects are created by the rule
// factory, shared by reference (std::shared_ptr) and not changed after
// construction, except that the entry factory may add a permitted domain to a
// document-level exception rule. The derived classes are NetworkRule and
// CosmeticRule; `kind` tells them apart without RTTI on the hot path.
class Rule {
public:
    enum class Kind : std::uint8_t { network, cosmetic };

    virtual ~Rule() = default;

    Kind kind() const { return kind_; }
    bool isNetworkRule() const { return kind_ == Kind::network; }
    bool isCosmeticRule() const { return kind_ == Kind::cosmetic; }
    // Checked downcasts: null when the rule is of the other kind.
    const NetworkRule* asNetworkRule() const;
    NetworkRule* asNetworkRule();
    const CosmeticRule* asCosmeticRule() const;

    // Splits `domains` at every `separator` byte and fills permittedDomains
    // (plain entries) and restrictedDomains ("~" entries). Non-ASCII domains
    // are stored in their "xn--" form. Entries before a failing one may
    // already have been appended; the caller then discards the rule.
    ParseResult<void> parseDomains(std::string_view domains, char separator);

    std::string ruleText;
    bool isWhiteList = false;
    bool isImportant = false;
    bool isScript = false;
    bool isScriptlet = false;
    std::vector<std::string> permittedDomains;
    std::vector<std::string> restrictedDomains;

protected:
    Rule(Kind kind, std::string_view text) : ruleText(text), kind_(kind) {}
    Rule(const Rule&) = default;
    Rule& operator=(const Rule&) = default;

private:
    Kind kind_;
};

using RulePtr = std::shared_ptr<Rule>;

// Splits `text` at unescaped `delimiter` bytes. An escape byte makes the next
// byte literal and disappears; empty pieces are dropped.
//   splitWithEscape("a\\,b,c", ',', '\\') -> {"a,b", "c"}
std::vector<std::string> splitWithEscape(std::string_view text, char delimiter, char escape);

} // namespace velmora
