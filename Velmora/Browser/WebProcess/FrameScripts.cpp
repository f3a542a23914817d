#include "Velmora/Browser/WebProcess/FrameScripts.h"

#include <nlohmann/json.hpp>

namespace velmora::browser {

std::string styleSheetScript(std::string_view css)
{
    // Invalid UTF-8 is replaced rather than thrown.
    std::string literal = nlohmann::json(std::string(css)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "(() => { const sheet = new CSSStyleSheet(); sheet.replaceSync(" + literal
        + "); document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet]; })();\n";
}

std::vector<std::string> frameScripts(const PageInjection& injection, std::string_view librarySource)
{
    std::vector<std::string> sources;
    sources.reserve(2 + injection.scripts.size());
    if (!injection.styleSheet.empty())
        sources.push_back(styleSheetScript(injection.styleSheet));
    if (!injection.scriptlets.empty())
        sources.push_back(renderScriptletScript(librarySource, injection.scriptlets));
    sources.insert(sources.end(), injection.scripts.begin(), injection.scripts.end());
    return sources;
}

} // namespace velmora::browser
