/*
 * Maps the scriptlet names that filter lists use to the names the library defines. A written name
 * loses its prefix and ".js" ending, is looked up among the library's own names and then among the
 * aliases; a name found in neither gives nothing, and PageInjection's reader counts that call as
 * unknown. An alias's target is returned without a further lookup, so it has to be a library name
 * itself.
 */
#include "Velmora/Browser/Host/ScriptletNames.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velmora::browser {
namespace {

// The library's names, sorted (the tests check that the library defines
// every one of them).
constexpr std::array<std::string_view, 41> libraryNames {
    "abort-current-script",
    "abort-on-property-read",
    "abort-on-property-write",
    "abort-on-stack-trace",
    "addEventListener-defuser",
    "alert-buster",
    "disable-newtab-links",
    "hide-procedural",
    "href-sanitizer",
    "json-prune",
    "json-prune-fetch-response",
    "json-prune-xhr-response",
    "m3u-prune",
    "nano-setInterval-booster",
    "nano-setTimeout-booster",
    "no-fetch-if",
    "no-requestAnimationFrame-if",
    "no-setInterval-if",
    "no-setTimeout-if",
    "no-window-open-if",
    "no-xhr-if",
    "nobab",
    "noeval",
    "noeval-if",
    "nofab",
    "nowebrtc",
    "popads-dummy",
    "popads.net",
    "prevent-canvas",
    "remove-attr",
    "remove-class",
    "remove-cookie",
    "remove-node-text",
    "replace-node-text",
    "set-attr",
    "set-constant",
    "set-cookie",
    "set-local-storage-item",
    "set-session-storage-item",
    "window-close-if",
    "xml-prune",
};

// Short and foreign names of the same scriptlets.
constexpr std::array<std::pair<std::string_view, std::string_view>, 37> aliases { {
    { "abort-current-inline-script", "abort-current-script" },
    { "acis", "abort-current-script" },
    { "acs", "abort-current-script" },
    { "adjust-setInterval", "nano-setInterval-booster" },
    { "adjust-setTimeout", "nano-setTimeout-booster" },
    { "aeld", "addEventListener-defuser" },
    { "aopr", "abort-on-property-read" },
    { "aopw", "abort-on-property-write" },
    { "aost", "abort-on-stack-trace" },
    { "bab-defuser", "nobab" },
    { "cookie-remover", "remove-cookie" },
    { "fuckadblock.js-3.2.0", "nofab" },
    { "nano-sib", "nano-setInterval-booster" },
    { "nano-stb", "nano-setTimeout-booster" },
    { "norafif", "no-requestAnimationFrame-if" },
    { "nosiif", "no-setInterval-if" },
    { "nostif", "no-setTimeout-if" },
    { "nowoif", "no-window-open-if" },
    { "prevent-addEventListener", "addEventListener-defuser" },
    { "prevent-eval-if", "noeval-if" },
    { "prevent-fetch", "no-fetch-if" },
    { "prevent-requestAnimationFrame", "no-requestAnimationFrame-if" },
    { "prevent-setInterval", "no-setInterval-if" },
    { "prevent-setTimeout", "no-setTimeout-if" },
    { "prevent-window-open", "no-window-open-if" },
    { "prevent-xhr", "no-xhr-if" },
    { "ra", "remove-attr" },
    { "rc", "remove-class" },
    { "rmnt", "remove-node-text" },
    { "rpnt", "replace-node-text" },
    { "set", "set-constant" },
    { "setInterval-defuser", "no-setInterval-if" },
    { "setTimeout-defuser", "no-setTimeout-if" },
    { "silent-noeval", "noeval" },
    { "trusted-replace-node-text", "replace-node-text" },
    { "trusted-rpnt", "replace-node-text" },
    { "window.open-defuser", "no-window-open-if" },
} };

// Takes the prefix off once at most and returns a view into the same characters, without copying.
std::string_view withoutPrefix(std::string_view name, std::string_view prefix)
{
    return name.starts_with(prefix) ? name.substr(prefix.size()) : name;
}

} // namespace

// "ubo-set.js" becomes "set.js", then "set", and the alias table gives "set-constant". The result
// points into the constant tables and not into `writtenName`, so it stays valid when the caller
// passes a temporary string, as PageInjection does.
std::optional<std::string_view> canonicalScriptletName(std::string_view writtenName)
{
    std::string_view name = withoutPrefix(withoutPrefix(writtenName, "ubo-"), "abp-");
    // Only an ending is removed, so the alias "fuckadblock.js-3.2.0" keeps its inner ".js" and is
    // still found.
    if (name.ends_with(".js"))
        name.remove_suffix(3);
    // Binary search needs the table in byte order: capitals sort before small letters and "-"
    // before both, so "no-xhr-if" stands before "nobab". A new name put in the wrong place may not
    // be found. Matching is case-sensitive.
    if (std::binary_search(libraryNames.begin(), libraryNames.end(), name))
        return *std::lower_bound(libraryNames.begin(), libraryNames.end(), name);
    // Reached only when no library name matched, so an alias cannot override one. The scan is
    // linear, and the order of the aliases does not affect lookups.
    for (const auto& [alias, canonical] : aliases)
        if (alias == name)
            return canonical;
    return std::nullopt;
}

std::span<const std::string_view> libraryScriptletNames()
{
    // The span refers to a constant table, so callers may keep it as long as the process runs.
    return libraryNames;
}

// In each pair the alias comes first and the library's name second.
std::span<const std::pair<std::string_view, std::string_view>> scriptletAliases()
{
    return aliases;
}

} // namespace velmora::browser
