/*
 * Checks that each part of a frame's scripts is filled only when the injection has it, and that
 * the scriptlet calls match those in the rendered user script.
 */
#include "Velmora/Browser/WebProcess/FrameScripts.h"

#include <gtest/gtest.h>

namespace velmora::browser {
namespace {

TEST(FrameScripts, EachPartOnlyWhenTheAnswerHasIt)
{
    PageInjection injection;
    EXPECT_EQ(frameScripts(injection), FrameScripts {});
    injection.styleSheet = ".a { color: red }\n";
    injection.scriptlets = { { "set-constant", { "ads", "false" } } };
    injection.scripts = { "window.one = 1;", "throw 1;" };
    EXPECT_EQ(frameScripts(injection), (FrameScripts { injection.styleSheet,
        "[[\"set-constant\",[\"ads\",\"false\"]]]", injection.scripts }));
    // The calls are what the user script of the same injection passes.
    EXPECT_EQ(renderScriptletScript("(f);\n", injection.scriptlets), "(f)(" + frameScripts(injection).scriptletCalls + ");\n");
    // With the other two parts emptied, the scripts must still come through, and the calls must be
    // empty text.
    injection.styleSheet.clear();
    injection.scriptlets.clear();
    EXPECT_EQ(frameScripts(injection), (FrameScripts { {}, {}, injection.scripts }));
}

} // namespace
} // namespace velmora::browser
