#include "Velmora/Browser/WebProcess/FrameScripts.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

namespace velmora::browser {
namespace {

// Runs the style-sheet script in a JavaScript context whose document and
// CSSStyleSheet only record what they were given; returns the text of the
// sheet the document adopted after the page's own, or why not.
std::string adoptedText(const std::string& css)
{
    JSCContext* context = jsc_context_new();
    const char* stubs = "class CSSStyleSheet { replaceSync(text) { this.text = text; } }"
                        "var document = { adoptedStyleSheets: ['the page\\'s own'] };";
    g_object_unref(jsc_context_evaluate(context, stubs, -1));
    g_object_unref(jsc_context_evaluate(context, styleSheetScript(css).c_str(), -1));
    std::string result;
    if (JSCException* exception = jsc_context_get_exception(context)) {
        result = std::string("threw: ") + jsc_exception_get_message(exception);
    } else {
        JSCValue* check = jsc_context_evaluate(context,
            "document.adoptedStyleSheets.length === 2 && document.adoptedStyleSheets[0] === 'the page\\'s own'"
            " && !globalThis.brokeOut ? document.adoptedStyleSheets[1].text : 'not adopted as one more sheet'", -1);
        char* text = jsc_value_to_string(check);
        result = text;
        g_free(text);
        g_object_unref(check);
    }
    g_object_unref(context);
    return result;
}

TEST(FrameScripts, StyleSheetTextStaysOneTextWhateverItHolds)
{
    const std::string texts[] = {
        ".a { color: red }\n",
        "\"); globalThis.brokeOut = true; (\"",
        "'); globalThis.brokeOut = true; ('",
        "`${globalThis.brokeOut = true}`",
        ".b::after { content: \"\\\\\" }\n</script><script>globalThis.brokeOut = true</script>",
        "line\u2028separator\nand\r\nbreaks",
    };
    for (const std::string& css : texts) {
        SCOPED_TRACE(css);
        EXPECT_EQ(adoptedText(css), css);
    }
}

TEST(FrameScripts, StyleThenScriptletsThenEachScriptOnItsOwn)
{
    PageInjection injection;
    EXPECT_TRUE(frameScripts(injection, "(f)").empty());
    injection.styleSheet = ".a { color: red }\n";
    injection.scriptlets = { { "set-constant", { "ads", "false" } } };
    injection.scripts = { "window.one = 1;", "throw 1;" };
    EXPECT_EQ(frameScripts(injection, "(f)"), (std::vector<std::string> {
        styleSheetScript(injection.styleSheet), renderScriptletScript("(f)", injection.scriptlets), "window.one = 1;", "throw 1;" }));
    injection.styleSheet.clear();
    injection.scriptlets.clear();
    EXPECT_EQ(frameScripts(injection, "(f)"), injection.scripts);
}

} // namespace
} // namespace velmora::browser
