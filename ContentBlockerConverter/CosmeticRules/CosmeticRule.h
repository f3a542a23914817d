#pragma once

#include "ContentBlockerConverter/Rules/Rule.h"
#include "ContentBlockerConverter/Support/SafariVersion.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// The twelve cosmetic markers, in the order the converter knows them.
enum class CosmeticRuleMarker : std::uint8_t {
    elementHiding,                // "##"
    elementHidingException,       // "#@#"
    elementHidingExtCSS,          // "#?#"
    elementHidingExtCSSException, // "#@?#"
    css,                          // "#$#"
    cssException,                 // "#@$#"
    cssExtCSS,                    // "#$?#"
    cssExtCSSException,           // "#@$?#"
    js,                           // "#%#"
    jsException,                  // "#@%#"
    html,                         // "$$"
    htmlException,                // "$@$"
};

std::string_view markerText(CosmeticRuleMarker marker);

struct CosmeticMarkerMatch {
    std::size_t position; // byte offset of the marker's first byte
    CosmeticRuleMarker marker;
};

// The first cosmetic marker in `ruleText`, or nothing (then the text is a
// network rule). Texts shorter than 3 bytes or starting with "@" or "|" have
// no marker.
std::optional<CosmeticMarkerMatch> findCosmeticRuleMarker(std::string_view ruleText);

// True when `content` needs extended-CSS support on `version`
// (":-abp-...(", ":contains(", "[-ext-...", ":has(" before 16.4, ...).
bool isExtendedCssContent(std::string_view content, SafariVersion version);

// A page rule: element hiding ("example.org##.banner"), CSS injection
// ("#$#"), extended CSS ("#?#"), scripts and scriptlets ("#%#"), each with
// an optional domain part that may start with a "[$domain=...,path=...]"
// modifier block.
class CosmeticRule final : public Rule {
public:
    static ParseResult<std::shared_ptr<CosmeticRule>> parse(std::string_view ruleText, SafariVersion version);

    std::string content;
    std::optional<std::string> scriptlet;
    std::optional<std::string> scriptletParam;
    bool isElemhide = false;
    bool isExtendedCss = false;
    bool isInjectCss = false;
    std::optional<std::string> pathModifier;
    std::optional<std::string> pathRegExpSource;

    explicit CosmeticRule(std::string_view ruleText) : Rule(Kind::cosmetic, ruleText) {}

private:
    ParseResult<void> applyModifier(std::string_view name, std::string_view value);
    ParseResult<std::optional<std::string_view>> parseModifiers(std::string_view text);
    ParseResult<void> parseCosmeticDomains(std::string_view text);
};

inline const CosmeticRule* Rule::asCosmeticRule() const
{
    return isCosmeticRule() ? static_cast<const CosmeticRule*>(this) : nullptr;
}

} // namespace velmora
