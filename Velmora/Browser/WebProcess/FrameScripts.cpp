/*
 * Copies an injection's style sheet and scripts, and renders its scriptlets as JSON.
 */
#include "Velmora/Browser/WebProcess/FrameScripts.h"

namespace velmora::browser {

FrameScripts frameScripts(const PageInjection& injection)
{
    FrameScripts scripts;
    scripts.styleSheet = injection.styleSheet;
    // Without scriptlets the text stays empty, not "[]".
    if (!injection.scriptlets.empty())
        scripts.scriptletCalls = scriptletCallsJson(injection.scriptlets);
    scripts.scripts = injection.scripts;
    return scripts;
}

} // namespace velmora::browser
