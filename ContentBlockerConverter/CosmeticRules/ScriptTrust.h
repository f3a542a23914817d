#pragma once
// Which rules may run only when their source is trusted.
//
// A list can run code in every page it names. Two kinds of rule do more than
// the scriptlet library's fixed behaviour allows, and are kept only from a
// trusted source (see Support/TrustedLines.h):
//   - raw script rules: "example.org#%#window.x = 1" (any "#%#" content that
//     is not a "//scriptlet(...)" call);
//   - scriptlets that can make a page run other code than its own: every
//     "trusted-" name (uBlock Origin's and AdGuard's, which take arbitrary
//     values, replacements or clicks), and replace-node-text ("rpnt"), which
//     rewrites the text of the page's script elements.
// Names are compared as every dialect writes them: the converter's "ubo-" and
// "abp-" prefixes, a ".js" suffix and letter case make no difference, so no
// spelling of a trusted-only scriptlet reads as an ordinary one.
// Exceptions ("#@%#") only switch rules off and need no trust.
//
//   trustRequirement(rule)   nothing for a rule any list may hold, else the
//                            error it is dropped with from an untrusted source

#include "ContentBlockerConverter/CosmeticRules/CosmeticRule.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// "ubo-Trusted-Set-Constant.js" -> "trusted-set-constant".
std::string normalizedScriptletName(std::string_view writtenName);

bool isTrustedOnlyScriptlet(std::string_view writtenName);

std::optional<SyntaxError> trustRequirement(const Rule& rule);

} // namespace velmora
