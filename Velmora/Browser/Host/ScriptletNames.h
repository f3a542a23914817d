#pragma once
// The names under which filter lists call scriptlets, and the one name each
// has in Velmora's scriptlet library.
//
// The converter writes a scriptlet call as {"name": ..., "args": [...]} with
// the name as the list wrote it, prefixed for calls it translated from
// another dialect: "ubo-" for "##+js(...)" calls, "abp-" for "#$#" snippets.
// Lists also write short aliases ("aopr", "set", "nostif") and a ".js"
// suffix ("set-constant.js"). `canonicalScriptletName` strips all of that
// and maps an alias to the library's name.
//
//   canonicalScriptletName("ubo-aopr")            -> "abort-on-property-read"
//   canonicalScriptletName("ubo-set-constant.js") -> "set-constant"
//   canonicalScriptletName("prevent-setTimeout")  -> "no-setTimeout-if"
//   canonicalScriptletName("ubo-unknown-thing")   -> nothing

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::browser {

std::optional<std::string_view> canonicalScriptletName(std::string_view writtenName);

// Every name the library defines, sorted.
std::span<const std::string_view> libraryScriptletNames();
// The short and foreign names, each with the library's name it stands for.
// A trusted-only name (ContentBlockerConverter/CosmeticRules/ScriptTrust.h)
// stands only for a trusted-only scriptlet, and the other way round.
std::span<const std::pair<std::string_view, std::string_view>> scriptletAliases();

} // namespace velmora::browser
