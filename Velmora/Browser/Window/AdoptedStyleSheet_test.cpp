// The style sheet's adopting function in WebKit's script engine, with a
// document that records what it adopts. Among the browser tests rather
// than beside FrameScripts: the sanitized build cannot tear a script
// engine down (it reaches the test program's own copy of the C++ library's
// shared pointer and trips its type check).

#include "Velmora/Browser/WebProcess/FrameScripts.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

namespace velmora::browser {
namespace {

// Runs the adopting function on `css` in a JavaScript context whose
// document and CSSStyleSheet only record what they were given; returns the
// text of the sheet the document adopted after the page's own, or why not.
std::string adoptedText(const std::string& css)
{
    JSCContext* context = jsc_context_new();
    const char* stubs = "globalThis.CSSStyleSheet = class { replaceSync(text) { this.text = text; } };"
                        "globalThis.document = { adoptedStyleSheets: ['the page\\'s own'] }; globalThis.brokeOut = undefined;";
    g_object_unref(jsc_context_evaluate(context, stubs, -1));
    JSCValue* adopt = jsc_context_evaluate(context, adoptStyleSheetFunction.data(), static_cast<gssize>(adoptStyleSheetFunction.size()));
    GBytes* bytes = g_bytes_new_static(css.data(), css.size());
    JSCValue* text = jsc_value_new_string_from_bytes(context, bytes);
    g_object_unref(jsc_value_function_call(adopt, JSC_TYPE_VALUE, text, G_TYPE_NONE));
    g_object_unref(text);
    g_bytes_unref(bytes);
    g_object_unref(adopt);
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

TEST(FrameScripts, StyleSheetIsAdoptedAsItsTextWhateverItHolds)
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

} // namespace
} // namespace velmora::browser
