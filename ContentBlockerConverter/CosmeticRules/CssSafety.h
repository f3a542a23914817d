#pragma once
// What a list's CSS may not do: leave its rule or fetch anything.
//
// A hiding rule's selector ends up in a style sheet as "selector { display:
// none !important; }", and an injection rule ("#$#selector { declarations }",
// uBlock's ":style(...)") as written, both beside other lists' rules. So:
//   - a selector may hold "{", "}" or ";" only inside a string or a bracket
//     or parenthesis it opened itself (":has-text(/a{2}/)"); its strings,
//     brackets and parentheses are closed, and it opens no comment ("/*"):
//     otherwise it would close our block, open one of its own, or swallow
//     the rules after it (CheckedCss::selector);
//   - injected declarations stand in one block after one selector: they hold
//     no "{" or "}" outside strings, no comment, no at-rule ("@import"), no
//     backslash (a CSS escape such as "\75 rl(" spells "url("), and none of
//     the functions that load a resource ("url(", "src(", "image(",
//     "image-set(", "cross-fade(", "element(", "expression("), in any case
//     (CheckedCss::injection).
// The checks follow CSS tokenization (strings, escapes, nested blocks), so a
// comment or an escape cannot hide a function name from them.

#include "ContentBlockerConverter/Rules/SyntaxError.h"

#include <optional>
#include <string_view>

namespace velmora {

struct CheckedCss {
    // The content of a hiding rule ("##", "#?#" and their exceptions).
    static std::optional<SyntaxErrorCode> selector(std::string_view content);
    // The content of an injection rule ("#$#", "#$?#" and their exceptions).
    static std::optional<SyntaxErrorCode> injection(std::string_view content);
};

} // namespace velmora
