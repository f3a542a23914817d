/*
 * Checks that one engine answer turns into a page's style sheet, scripts and scriptlet calls, and
 * that malformed answers are refused. The tests pass literal JSON to the parser, so they need
 * neither an engine nor a web view. The selector test covers the choice that splits extended CSS
 * between the style sheet and the library, and the last test compares the rendered call text.
 */
#include "Velmora/Browser/Host/PageInjection.h"

#include <gtest/gtest.h>

namespace velmora::browser {
namespace {

TEST(PageInjection, ReadsEveryListOfTheEngineAnswer)
{
    auto injection = PageInjection::fromBlockerData(R"json({
        "cssExtended": ["div:-abp-has(> .ad)", "div.card:has-text(Sponsored):upward(2)"],
        "cssInject": ["#promo { color: red }"],
        "scriptlets": ["{\"name\":\"ubo-set\",\"args\":[\"ads\",\"false\"]}", "{\"name\":\"ubo-no-such\",\"args\":[]}"],
        "scripts": ["window.a = 1;"]
    })json");
    ASSERT_TRUE(injection) << injection.error();
    // The cssInject rule comes first although the answer lists cssExtended before it.
    EXPECT_EQ(injection->styleSheet, "#promo { color: red }\ndiv:has(> .ad) { display: none !important; }\n");
    EXPECT_EQ(injection->scripts, std::vector<std::string> { "window.a = 1;" });
    // "ubo-set" resolves to set-constant, and the procedural selector follows the named scriptlets
    // as the single argument of hide-procedural.
    EXPECT_EQ(injection->scriptlets, (std::vector<ScriptletCall> {
        { "set-constant", { "ads", "false" } }, { "hide-procedural", { "div.card:has-text(Sponsored):upward(2)" } } }));
    EXPECT_EQ(injection->unknownScriptlets, 1u);
}

TEST(PageInjection, OnlySelectorsWithStepsAStyleSheetCannotTakeGoToTheLibrary)
{
    struct Case {
        const char* selector;
        bool procedural;
    };
    const Case cases[] = {
        { "div:has(> .ad)", false },
        { "div:-abp-has(.ad)", false },
        { "div:not(.x):is(.y)", false },
        { "div:has-text(Ad)", true },
        { "div:-abp-contains(/^Ad$/)", true },
        { "span:upward(3)", true },
        { "div:matches-css(position: fixed)", true },
        { ".overlay:remove()", true },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.selector);
        EXPECT_EQ(isProceduralSelector(item.selector), item.procedural);
    }
}

TEST(PageInjection, RejectsAnswersThatAreNotBlockerData)
{
    // In order: no JSON at all, an array instead of an object, a missing scripts list, a number
    // where a string belongs, and an object where a list belongs.
    const char* answers[] = {
        "",
        "[]",
        R"({"cssExtended":[],"cssInject":[],"scriptlets":[]})",
        R"({"cssExtended":[],"cssInject":[1],"scriptlets":[],"scripts":[]})",
        R"({"cssExtended":{},"cssInject":[],"scriptlets":[],"scripts":[]})",
    };
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        EXPECT_FALSE(PageInjection::fromBlockerData(answer));
    }
}

TEST(PageInjection, EmptyAnswerInjectsNothing)
{
    auto injection = PageInjection::fromBlockerData(R"({"cssExtended":[],"cssInject":[],"scriptlets":[],"scripts":[]})");
    ASSERT_TRUE(injection);
    EXPECT_TRUE(injection->empty());
}

TEST(PageInjection, ScriptletCallsFollowTheLibraryAsOneCallExpression)
{
    std::vector<ScriptletCall> calls { { "set-constant", { "a\"b", "</script>" } }, { "noeval", {} } };
    // The library's closing semicolon and line break have to go: left in place, they would end the
    // statement and the argument list would no longer call the function.
    EXPECT_EQ(renderScriptletScript("(function (calls) {});\n", calls),
        "(function (calls) {})([[\"set-constant\",[\"a\\\"b\",\"</script>\"]],[\"noeval\",[]]]);\n");
    // Bytes that are not UTF-8 are replaced, never thrown.
    std::vector<ScriptletCall> broken { { "set-constant", { std::string("\xff") } } };
    EXPECT_NO_THROW(renderScriptletScript("(f)", broken));
}

} // namespace
} // namespace velmora::browser
