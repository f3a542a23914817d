#pragma once
// What the browser applies to one page, read from the engine's answer for
// the page address (its BlockerData JSON).
//
//   auto injection = PageInjection::fromBlockerData(engine.getData(url));
//   styleSheet  -> one user style sheet for the page (CSS injection and
//                  extended CSS, the latter as hiding rules)
//   scripts     -> user scripts at document start, one each
//   scriptlets  -> one user script: the scriptlet library called with them
//
// A scriptlet whose name the library does not know is dropped and counted in
// `unknownScriptlets`. Extended selectors that no style sheet can express
// (text matching, walking up to an ancestor, computed-style tests, removal)
// become one call of the library's "hide-procedural" instead.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
class ContentBlockerEngine;
}

namespace velmora::browser {

struct ScriptletCall {
    std::string name; // the library's name (see ScriptletNames.h)
    std::vector<std::string> args;

    friend bool operator==(const ScriptletCall&, const ScriptletCall&) = default;
};

struct PageInjection {
    std::string styleSheet;
    std::vector<std::string> scripts;
    std::vector<ScriptletCall> scriptlets;
    std::size_t unknownScriptlets = 0;

    bool empty() const { return styleSheet.empty() && scripts.empty() && scriptlets.empty(); }

    // Fails with a one-line reason when the text is not a BlockerData object.
    static std::expected<PageInjection, std::string> fromBlockerData(std::string_view json);
    // The engine's answer for `address`; empty for an address that does not
    // parse and on the sites of `allowedHosts` (AllowList's stored form).
    static PageInjection forAddress(const ContentBlockerEngine& engine, std::string_view address,
        const std::vector<std::string>& allowedHosts);
};

// Whether an extended selector needs the library rather than a style sheet.
bool isProceduralSelector(std::string_view selector);

// One style rule that hides the elements an extended selector matches. The
// "-abp-" spellings of standard pseudo-classes become the standard ones; a
// selector the browser does not understand leaves its rule ignored.
std::string extendedCssRule(std::string_view selector);

// The user script that runs `calls` with the library: the library source is
// one function expression taking the list of [name, args] pairs.
std::string renderScriptletScript(std::string_view librarySource, std::span<const ScriptletCall> calls);
// That list alone, as JSON.
std::string scriptletCallsJson(std::span<const ScriptletCall> calls);

} // namespace velmora::browser
