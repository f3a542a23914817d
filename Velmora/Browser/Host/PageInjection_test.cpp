#include "Velmora/Browser/Host/PageInjection.h"

#include <gtest/gtest.h>

namespace velmora::browser {
namespace {

TEST(PageInjection, ReadsEveryListOfTheEngineAnswer)
{
    auto injection = PageInjection::fromBlockerData(R"json({
        "cssExtended": ["div:-abp-has(> .ad)"],
        "cssInject": ["#promo { color: red }"],
        "scriptlets": ["{\"name\":\"ubo-set\",\"args\":[\"ads\",\"false\"]}", "{\"name\":\"ubo-no-such\",\"args\":[]}"],
        "scripts": ["window.a = 1;"]
    })json");
    ASSERT_TRUE(injection) << injection.error();
    EXPECT_EQ(injection->styleSheet, "#promo { color: red }\ndiv:has(> .ad) { display: none !important; }\n");
    EXPECT_EQ(injection->scripts, std::vector<std::string> { "window.a = 1;" });
    EXPECT_EQ(injection->scriptlets, (std::vector<ScriptletCall> { { "set-constant", { "ads", "false" } } }));
    EXPECT_EQ(injection->unknownScriptlets, 1u);
}

TEST(PageInjection, RejectsAnswersThatAreNotBlockerData)
{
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
    EXPECT_EQ(renderScriptletScript("(function (calls) {});\n", calls),
        "(function (calls) {})([[\"set-constant\",[\"a\\\"b\",\"</script>\"]],[\"noeval\",[]]]);\n");
    // Bytes that are not UTF-8 are replaced, never thrown.
    std::vector<ScriptletCall> broken { { "set-constant", { std::string("\xff") } } };
    EXPECT_NO_THROW(renderScriptletScript("(f)", broken));
}

} // namespace
} // namespace velmora::browser
