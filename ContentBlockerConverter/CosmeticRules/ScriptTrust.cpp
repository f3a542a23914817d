/*
 * Decides whether a script rule needs a trusted source and, if it does, which error it is dropped
 * with. trustRequirement() reads the rule's flags first and hands a scriptlet's name to
 * isTrustedOnlyScriptlet(), which compares the normalized name with one prefix and a short list of
 * exact names. The functions keep no state between calls.
 */
#include "ContentBlockerConverter/CosmeticRules/ScriptTrust.h"

#include <algorithm>
#include <array>

namespace velmora {
namespace {

// Trusted-only scriptlets without the "trusted-" prefix.
constexpr auto kTrustedOnlyNames = std::to_array<std::string_view>({
    "replace-node-text",
    "rpnt",
});

constexpr std::string_view kTrustedPrefix = "trusted-";

} // namespace

std::string normalizedScriptletName(std::string_view writtenName)
{
    std::string name;
    name.reserve(writtenName.size());
    // Lowercased before the prefix and suffix steps, which compare bytes exactly, so "UBO-" and
    // ".JS" are dropped too.
    for (char c : writtenName)
        name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
    // Every prefix is dropped, however many: the browser's lookup drops some,
    // and a name must not read as ordinary here and trusted there.
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (std::string_view prefix : { std::string_view("ubo-"), std::string_view("abp-") }) {
            // "abp-ubo-x" takes two passes: "ubo-" is tried first and fails, "abp-" goes, and the
            // next pass drops "ubo-".
            if (name.starts_with(prefix)) {
                name.erase(0, prefix.size());
                dropped = true;
            }
        }
    }
    while (name.ends_with(".js"))
        name.resize(name.size() - 3);
    return name;
}

bool isTrustedOnlyScriptlet(std::string_view writtenName)
{
    const std::string name = normalizedScriptletName(writtenName);
    return name.starts_with(kTrustedPrefix) || std::ranges::find(kTrustedOnlyNames, name) != kTrustedOnlyNames.end();
}

std::optional<SyntaxError> trustRequirement(const Rule& rule)
{
    if (!rule.isScript || rule.isWhiteList)
        return std::nullopt;
    const CosmeticRule* cosmetic = rule.asCosmeticRule();
    // A script rule without a parsed scriptlet name counts as raw script.
    if (!rule.isScriptlet || !cosmetic || !cosmetic->scriptlet)
        return SyntaxError(SyntaxErrorCode::untrustedScript);
    if (isTrustedOnlyScriptlet(*cosmetic->scriptlet))
        return SyntaxError(SyntaxErrorCode::untrustedScriptlet, *cosmetic->scriptlet);
    return std::nullopt;
}

} // namespace velmora
