#pragma once
// What a frame runs when its document starts, before any script of its own,
// in the page's own script world (the scriptlets must change what the
// page's scripts see). In this order:
// - the style sheet, adopted by the document: it applies from the first
//   element the parser makes, and never enters the page's markup;
// - the scriptlet library called with the frame's scriptlets;
// - each of the frame's scripts.
// Each runs on its own, so that one that throws stops none of the others.
// The two functions are texts that are the same in every frame, so that the
// script engine compiles them once per process; what differs, the style
// sheet and the calls, are their arguments, never pasted into a script.
//
//   FrameScripts scripts = frameScripts(injection);
//   evaluate(adoptStyleSheetFunction)(scripts.styleSheet);
//   evaluate(scriptletLibrarySource())(JSON.parse(scripts.scriptletCalls));
//   for (const std::string& source : scripts.scripts) evaluate(source);

#include "Velmora/Browser/Host/PageInjection.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmora::browser {

struct FrameScripts {
    std::string styleSheet;     // empty for none
    std::string scriptletCalls; // the library's argument (JSON); empty for none
    std::vector<std::string> scripts;

    friend bool operator==(const FrameScripts&, const FrameScripts&) = default;
};

FrameScripts frameScripts(const PageInjection& injection);

// A function expression that adopts its argument, a style sheet's text, into
// the document as one more style sheet. Rules the browser cannot read are
// dropped alone; @import rules are not followed.
inline constexpr std::string_view adoptStyleSheetFunction =
    "(function (css) { const sheet = new CSSStyleSheet(); sheet.replaceSync(css);"
    " document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet]; })";

// A function expression that names the address whose answer a frame with
// no web address of its own (about:blank, about:srcdoc, data:, blob:, a
// frame made by script) gets: that of the nearest frame up (the opener, for
// a window) whose document has one, which is the page that made it; ad
// scripts make such frames to escape what applies to their page. A
// document of another origin on the way (the parent of a data: frame,
// whose origin is its own) cannot be read: the top page's address stands in
// when that is the top page (its argument), otherwise the origin of that
// ancestor. The empty text when no such frame is found.
//
// It runs in the new document's own world before any script of its own,
// when nothing in that world can have been changed yet; what it reads of
// other documents (parent, top, opener, location) cannot be redefined by
// their scripts either.
inline constexpr std::string_view creatorAddressFunction =
    "(function (topAddress) {"
    " const isWeb = (text) => typeof text === 'string' && /^https?:\\/\\//i.test(text);"
    " let frame = window;"
    " for (let depth = 0; depth < 64; ++depth) {"
    "  const next = frame.parent !== frame ? frame.parent : frame.opener;"
    "  if (!next || next === frame) return '';"
    "  let address;"
    "  try { address = next.location.href; } catch (error) {"
    "   if (next === window.top) return isWeb(topAddress) ? topAddress : '';"
    "   const origins = frame === window.top ? null : location.ancestorOrigins;"
    "   return origins && depth < origins.length && isWeb(origins[depth]) ? origins[depth] + '/' : '';"
    "  }"
    "  if (isWeb(address)) return address;"
    "  frame = next;"
    " }"
    " return '';"
    "})";

} // namespace velmora::browser
