/*
 * Checks the scriptlet parser through both entry points: parse(), which yields name and JSON, and
 * parseArguments(), which yields the bare argument list. Accepted and rejected texts are kept
 * apart, and each loop stops at an ASSERT before it reads a result of the wrong sort. The JSON is
 * compared as text, so spacing, key order and escapes all count.
 */
#include "ContentBlockerConverter/CosmeticRules/ScriptletParser.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ScriptletParserTest, ParsesNameAndJson)
{
    struct Case {
        std::string_view data;
        std::string_view name;
        std::string_view json;
    };
    // In the "tab\there" case the plain literal holds one real tab byte, while the raw literal
    // holds a backslash and a "t", the JSON escape expected for it. In `//scriptlet( 'a'  'b'
    // ,,'c' )` the doubled comma makes no empty argument; it takes a quoted `''` to get one, as in
    // the second "log" case.
    const std::vector<Case> cases = {
        { "//scriptlet('log')", "log", R"({"name":"log","args":[]})" },
        { "//scriptlet('set-constant', 'ads', 'true')", "set-constant", R"({"name":"set-constant","args":["ads","true"]})" },
        { "//scriptlet('set-constant', 'ads', '1')", "set-constant", R"({"name":"set-constant","args":["ads","1"]})" },
        { "//scriptlet('log', '')", "log", R"({"name":"log","args":[""]})" },
        { "//scriptlet(\"log\",\"a\")", "log", R"({"name":"log","args":["a"]})" },
        // The escaped quote keeps its backslash, which JSON then doubles.
        { R"(//scriptlet('log', 'it\'s'))", "log", R"({"name":"log","args":["it\\'s"]})" },
        // The other kind of quote is an ordinary byte inside an argument.
        { R"(//scriptlet('log', "it's", 'say "hi"'))", "log", R"({"name":"log","args":["it's","say \"hi\""]})" },
        // Separators and blanks inside quotes belong to the argument.
        { "//scriptlet('remove-class', 'a, b', 'div')", "remove-class", R"({"name":"remove-class","args":["a, b","div"]})" },
        // The name is returned as written and escaped only inside the JSON.
        { "//scriptlet('a\"b\\c')", "a\"b\\c", R"({"name":"a\"b\\c","args":[]})" },
        { "//scriptlet('log', 'tab\there')", "log", R"({"name":"log","args":["tab\there"]})" },
        { "//scriptlet('log', '\x01')", "log", R"({"name":"log","args":["\u0001"]})" },
        { "//scriptlet('log', 'é/')", "log", R"({"name":"log","args":["é/"]})" },
        // An unterminated last argument is dropped.
        { "//scriptlet('a', 'b)", "a", R"({"name":"a","args":[]})" },
        // The last byte is dropped unchecked.
        { "//scriptlet('a'X", "a", R"({"name":"a","args":[]})" },
        // Blanks alone may separate arguments.
        { "//scriptlet( 'a'  'b' ,,'c' )", "a", R"({"name":"a","args":["b","c"]})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        auto call = ScriptletParser::parse(c.data);
        ASSERT_TRUE(call.has_value()) << call.error().message();
        EXPECT_EQ(call->name, c.name);
        EXPECT_EQ(call->json, c.json);
    }
}

TEST(ScriptletParserTest, RejectsMalformedCalls)
{
    struct Case {
        std::string_view data;
        std::string_view message;
    };
    // The message depends on how far the parser gets. "//scriptlet('log)" loses its ")" and leaves
    // `'log`, an unterminated argument that is dropped, so the list is empty and the params
    // message follows. "//scriptlet(log)" fails earlier, during the scan, at the unquoted "l".
    const std::vector<Case> cases = {
        { "", "Invalid scriptlet" },
        { "//scriptlet", "Invalid scriptlet" },
        { "//Scriptlet('log')", "Invalid scriptlet" },
        { " //scriptlet('log')", "Invalid scriptlet" },
        { "//scriptlet(", "Invalid scriptlet params" },
        { "//scriptlet()", "Invalid scriptlet params" },
        { "//scriptlet( )", "Invalid scriptlet params" },
        { "//scriptlet('log)", "Invalid scriptlet params" },
        { "//scriptlet(log)", "Invalid scriptlet arguments string" },
        // After the last byte is dropped, ")" is left outside the quotes.
        { "//scriptlet('a')x", "Invalid scriptlet arguments string" },
        { "//scriptlet('a';'b')", "Invalid scriptlet arguments string" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        auto call = ScriptletParser::parse(c.data);
        ASSERT_FALSE(call.has_value());
        EXPECT_EQ(call.error().message(), c.message);
        // The three messages share one kind, so the message is what tells these failures apart.
        EXPECT_EQ(call.error().kind(), SyntaxError::Kind::invalidRule);
    }
}

TEST(ScriptletParserTest, SplitsArgumentsOnTheGivenSeparator)
{
    struct Case {
        std::string_view text;
        char separator;
        std::vector<std::string> arguments;
    };
    // An empty or blank text succeeds here with no arguments; it is parse() that turns an empty
    // list into an error.
    const std::vector<Case> cases = {
        { "", ',', {} },
        { "   ", ',', {} },
        { "'a'", ',', { "a" } },
        { "'a';\"b\"", ';', { "a", "b" } },
        { "'a,b' ; 'c'", ';', { "a,b", "c" } },
        { "'', ''", ',', { "", "" } },
        { R"('a\'b')", ',', { R"(a\'b)" } },
        { R"("a\"b", 'c')", ',', { R"(a\"b)", "c" } },
        { "'a', 'b", ',', { "a" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto arguments = ScriptletParser::parseArguments(c.text, c.separator);
        ASSERT_TRUE(arguments.has_value()) << arguments.error().message();
        EXPECT_EQ(*arguments, c.arguments);
    }

    // The separator is only accepted where the caller names it.
    for (std::string_view text : { "'a';'b'", "'a' x", "a", "'a'\t'b'" }) {
        SCOPED_TRACE(text);
        auto arguments = ScriptletParser::parseArguments(text, ',');
        // Only the space byte counts as a blank: the tab in `'a'\t'b'` is refused like any other
        // stray byte outside quotes.
        ASSERT_FALSE(arguments.has_value());
        EXPECT_EQ(arguments.error().message(), "Invalid scriptlet arguments string");
    }
}

} // namespace
} // namespace velmora
