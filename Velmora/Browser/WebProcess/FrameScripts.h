#pragma once
// What a frame runs when its document starts, before any script of its own,
// in the page's own script world (the scriptlets must change what the
// page's scripts see). In this order:
// - the style sheet, adopted by the document: it applies from the first
//   element the parser makes, and never enters the page's markup;
// - the scriptlet library called with the frame's scriptlets;
// - each of the frame's scripts.
// Each text runs on its own, so that one that throws stops none of the
// others.
//
//   for (const std::string& source : frameScripts(injection, scriptletLibrarySource()))
//       evaluate(source);

#include "Velmora/Browser/Host/PageInjection.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmora::browser {

std::vector<std::string> frameScripts(const PageInjection& injection, std::string_view librarySource);

// The script that adopts `css` into the document as one more style sheet.
// Rules the browser cannot read are dropped alone; @import rules are not
// followed.
std::string styleSheetScript(std::string_view css);

} // namespace velmora::browser
