#pragma once
// Velmora's scriptlet library, shipped as a resource of its own
// (resources/scriptlets/scriptlets.js, compiled into this library).

#include <string_view>

namespace velmora::browser {

// The library's source: one JavaScript function expression that takes the
// list of [name, args] calls (see renderScriptletScript). Lives as long as
// the process.
std::string_view scriptletLibrarySource();

} // namespace velmora::browser
