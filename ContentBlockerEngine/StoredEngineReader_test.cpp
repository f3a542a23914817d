/*
 * Feeds tables of stored texts to the engine and compares what comes back with exact expected
 * strings, so a change in the wording, path or byte offset of a message fails here just as a wrong
 * value does. The first two tests go through ContentBlockerEngine::restore(): one compares the
 * serialised engine or the described failure, the other takes texts with broken syntax and also
 * checks which kind of failure is reported. The third drives JsonCursor::readInteger() directly,
 * to reach bounds that the stored form does not use. Each table row stands alone, with its own
 * engine or cursor, so rows can be added or reordered freely.
 */
#include "ContentBlockerEngine/ContentBlockerEngine.h"
#include "ContentBlockerEngine/JsonCursor.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// A bare member, name and value without enclosing braces, so that a case can splice it before or
// after "blockerRules". The comma between the two belongs to the case. It has all five index
// members, since a missing one is a fault, and it refers to no rule, so it fits a container with
// any number of them.
const std::string kIndex = R"("networkEngine":{"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[]})";

// Folds success and failure into one string, so that a single comparison covers both kinds of
// case. A serialised engine starts with a brace, so it cannot be mistaken for a text that starts
// with "error: ".
std::string outcome(const std::expected<ContentBlockerEngine, EngineFailure>& engine)
{
    return engine ? engine->serialize() : "error: " + describe(engine.error());
}

// restore() reads a text in the written order in one pass and any other text
// member by member: both give the same engine and the same faults.
TEST(StoredEngineReader, ReadsAnyMemberOrderAlike)
{
    // One stored text and what outcome() must make of it.
    struct Case {
        const char* name;
        std::string stored;
        // Either the serialised engine or the whole error line. Table paths count array elements,
        // with keys and values alternating: in "domainsLookupTable":[1,[0,1]] the key is element 0
        // and its list element 1, so the second position in that list is named
        // domainsLookupTable[1][1]. With one rule only position 0 is valid, hence the fault for
        // position 1.
        std::string expected;
    };
    // Serves as input and as expected output: it is already in the written order and form, so
    // restoring and serialising must return it byte for byte.
    const std::string empty = R"({"contentBlockerContainer":{"blockerRules":[],)" + kIndex + R"(},"version":"1"})";
    const std::string oneRule = R"({"contentBlockerContainer":{"blockerRules":[{"urlFilter":".*","type":"script","script":"é"}],)"
                                R"("networkEngine":{"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[0]}},"version":"1"})";
    const std::vector<Case> cases = {
        { "compact", empty, empty },
        { "white space everywhere",
            "\n{ \"version\" : \"1\" ,\r\n\t\"contentBlockerContainer\" : { \"networkEngine\" : { \"otherRules\" : [ ] , \"shortcutsHistogram\" : [ 1 , 2 ] ,"
            " \"shortcutsLookupTable\" : [ ] , \"domainsLookupTable\" : [ 7 , [ ] ] , \"shortcutLength\" : 5 } , \"blockerRules\" : [ ] } }\n",
            R"({"contentBlockerContainer":{"blockerRules":[],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[7,[]],)"
            R"("shortcutsLookupTable":[],"shortcutsHistogram":[1,2],"otherRules":[]}},"version":"1"})" },
        { "escapes in strings",
            R"({"contentBlockerContainer":{"blockerRules":[{"urlFilter":"\u002e\u002A","type":"script","script":"\u00e9\ud83d\ude00\/\"\\\b\f\n\r\t"}],)"
            R"("networkEngine":{"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[0]}},"version":"1"})",
            R"({"contentBlockerContainer":{"blockerRules":[{"urlFilter":".*","type":"script","script":"é😀/\"\\\b\f\n\r\t"}],)"
            R"("networkEngine":{"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[0]}},"version":"1"})" },
        { "raw UTF-8", oneRule, oneRule },
        { "null optional fields and unknown members",
            R"({"extra":{"a":[1,true,null]},"contentBlockerContainer":{"more":1,"blockerRules":[{"urlFilter":".*","type":"script","script":"é","css":null,"ifDomain":null,"x":{}}],)"
            R"("networkEngine":{"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[0],"y":"z"}},"version":"1"})",
            oneRule },
        { "repeated members: the last counts",
            R"({"version":"2","contentBlockerContainer":5,"contentBlockerContainer":{"blockerRules":[{"type":"a","type":"script","urlFilter":"x","urlFilter":".*","script":"é"}],)"
            R"("networkEngine":{"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[0]}},"version":"1"})",
            oneRule },
        { "index before rules", R"({"contentBlockerContainer":{)" + kIndex + R"(,"blockerRules":[]},"version":"1"})", empty },
        { "written order, a rule without type",
            R"({"contentBlockerContainer":{"blockerRules":[{"css":"x"}],)" + kIndex + R"(},"version":"1"})",
            "error: contentBlockerContainer.blockerRules[0].type: missing" },
        { "written order, wrong version", R"({"contentBlockerContainer":{"blockerRules":[],)" + kIndex + R"(},"version":"2"})",
            R"(error: schemeError(message: "Version expected 1, but received 2"))" },
        { "written order, broken index and wrong version",
            R"({"contentBlockerContainer":{"blockerRules":[],"networkEngine":{"shortcutLength":0}},"version":"2"})",
            R"(error: schemeError(message: "Version expected 1, but received 2"))" },
        { "written order, a syntax fault after a wrong version", R"({"contentBlockerContainer":{"blockerRules":[],)" + kIndex + R"(},"version":"2",})",
            "error: parse error at byte 188: expected a string, found '}'" },
        { "wrong version before a broken container", R"({"version":"2","contentBlockerContainer":{"blockerRules":5}})",
            R"(error: schemeError(message: "Version expected 1, but received 2"))" },
        { "version not a string", R"({"contentBlockerContainer":{},"version":1.5})", "error: version: expected a string, found a number" },
        { "version null", R"({"contentBlockerContainer":{},"version":null})", "error: version: expected a string, found null" },
        { "version missing", R"({"contentBlockerContainer":{}})", "error: version: missing" },
        { "top level not an object", "[1]", "error: expected an object, found an array" },
        { "container not an object", R"({"contentBlockerContainer":"x","version":"1"})", "error: contentBlockerContainer: expected an object, found a string" },
        { "rules missing", R"({"contentBlockerContainer":{)" + kIndex + R"(},"version":"1"})", "error: contentBlockerContainer.blockerRules: missing" },
        { "rule list not an array", R"({"contentBlockerContainer":{"blockerRules":{}},"version":"1"})",
            "error: contentBlockerContainer.blockerRules: expected an array, found an object" },
        { "rule not an object", R"({"contentBlockerContainer":{"blockerRules":[[]]},"version":"1"})",
            "error: contentBlockerContainer.blockerRules[0]: expected an object, found an array" },
        { "rule without type", R"({"contentBlockerContainer":{"blockerRules":[{"type":"a"},{"css":"x"}]},"version":"1"})",
            "error: contentBlockerContainer.blockerRules[1].type: missing" },
        { "type null", R"({"contentBlockerContainer":{"blockerRules":[{"type":null}]},"version":"1"})",
            "error: contentBlockerContainer.blockerRules[0].type: expected a string, found null" },
        { "domain list of numbers", R"({"contentBlockerContainer":{"blockerRules":[{"type":"a","unlessDomain":["x",3]}]},"version":"1"})",
            "error: contentBlockerContainer.blockerRules[0].unlessDomain[1]: expected a string, found a number" },
        { "domain list a string", R"({"contentBlockerContainer":{"blockerRules":[{"type":"a","ifDomain":"x"}]},"version":"1"})",
            "error: contentBlockerContainer.blockerRules[0].ifDomain: expected an array, found a string" },
        { "text field a boolean", R"({"contentBlockerContainer":{"blockerRules":[{"type":"a","scriptletParam":false}]},"version":"1"})",
            "error: contentBlockerContainer.blockerRules[0].scriptletParam: expected a string, found a boolean" },
        { "index missing", R"({"contentBlockerContainer":{"blockerRules":[]},"version":"1"})", "error: contentBlockerContainer.networkEngine: missing" },
        { "index member missing",
            R"({"contentBlockerContainer":{"blockerRules":[],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"otherRules":[]}},"version":"1"})",
            "error: contentBlockerContainer.networkEngine.shortcutsHistogram: missing" },
        { "shortcut length below 1",
            R"({"contentBlockerContainer":{"blockerRules":[],"networkEngine":{"shortcutLength":-3}},"version":"1"})",
            "error: contentBlockerContainer.networkEngine.shortcutLength: must be at least 1" },
        { "shortcut length with an exponent",
            R"({"contentBlockerContainer":{"blockerRules":[],"networkEngine":{"shortcutLength":5e0}},"version":"1"})",
            "error: contentBlockerContainer.networkEngine.shortcutLength: expected an integer, found a number" },
        { "map with a dangling key",
            R"({"contentBlockerContainer":{"blockerRules":[],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[1]}},"version":"1"})",
            "error: contentBlockerContainer.networkEngine.shortcutsLookupTable: a key without a value" },
        { "map key too large",
            R"({"contentBlockerContainer":{"blockerRules":[],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[4294967296,[]]}},"version":"1"})",
            "error: contentBlockerContainer.networkEngine.domainsLookupTable[0]: number out of range" },
        { "map value not a list",
            R"({"contentBlockerContainer":{"blockerRules":[],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[1,{}]}},"version":"1"})",
            "error: contentBlockerContainer.networkEngine.domainsLookupTable[1]: expected an array, found an object" },
        { "position past the rules",
            R"({"contentBlockerContainer":{"blockerRules":[{"type":"a"}],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[1,[0,1]]}},"version":"1"})",
            "error: contentBlockerContainer.networkEngine.domainsLookupTable[1][1]: position 1 is not below the rule count 1" },
        { "histogram count fractional",
            R"({"contentBlockerContainer":{"blockerRules":[],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],)"
            R"("shortcutsHistogram":[1,0.5]}},"version":"1"})",
            "error: contentBlockerContainer.networkEngine.shortcutsHistogram[1]: expected an integer, found a number" },
        { "other rules negative",
            R"({"contentBlockerContainer":{"blockerRules":[{"type":"a"}],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],)"
            R"("shortcutsHistogram":[],"otherRules":[-1]}},"version":"1"})",
            "error: contentBlockerContainer.networkEngine.otherRules[0]: number out of range" },
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure message; the trace ends with the iteration, so it does
        // not leak into the next row.
        SCOPED_TRACE(c.name);
        // EXPECT lets the remaining rows run after a mismatch. The offset 188 in the late syntax
        // fault follows from the pieces: 46 bytes up to the index, 126 for kIndex, then 16 for the
        // closing brace, the comma, "version":"2" and the trailing comma. The stray brace is thus
        // at byte 188, counting from 0, and changing kIndex moves that number.
        EXPECT_EQ(outcome(ContentBlockerEngine::restore(c.stored)), c.expected);
    }
}

// Faults in the text itself, found before the meaning of any member matters: most rows lack a
// container, yet the syntax fault is what must be reported.
TEST(StoredEngineReader, SyntaxErrors)
{
    struct Case {
        const char* name;
        std::string stored;
        // The full output of describe(), without the "error: " that outcome() puts in front.
        std::string message;
    };
    const std::vector<Case> cases = {
        { "empty text", "", "parse error at byte 0: expected a value, found the end of the text" },
        { "unclosed object", R"({"version":"1")", "parse error at byte 14: expected '}', found the end of the text" },
        { "text after the value", R"({} x)", "parse error at byte 3: expected the end of the text, found 'x'" },
        { "single quotes", R"({'version':'1'})", "parse error at byte 1: expected a string, found '''" },
        { "missing colon", R"({"version" "1"})", "parse error at byte 11: expected ':', found '\"'" },
        { "trailing comma", R"({"version":"1",})", "parse error at byte 15: expected a string, found '}'" },
        { "unterminated string", R"({"version":"1)", "parse error at byte 13: expected '\"', found the end of the text" },
        { "raw control character", "{\"version\":\"a\tb\"}", "parse error at byte 13: expected no control character in a string, found '\t'" },
        { "unknown escape", R"({"version":"\x"})", "parse error at byte 13: expected an escape, found 'x'" },
        { "short unicode escape", R"({"version":"\u12"})", "parse error at byte 14: expected four hexadecimal digits, found '1'" },
        { "lone low surrogate", R"({"version":"\udc00"})", "parse error at byte 18: expected no lone low surrogate, found '\"'" },
        { "high surrogate alone", R"({"version":"\ud800x"})", "parse error at byte 18: expected a low surrogate, found 'x'" },
        { "bad literal", R"({"version":nul})", "parse error at byte 11: expected a value, found 'n'" },
        { "leading plus", R"({"version":+1})", "parse error at byte 11: expected a value, found '+'" },
        { "fraction without digits", R"({"version":1.})", "parse error at byte 13: expected a digit, found '}'" },
        { "not UTF-8", "{\"version\":\"\xC3\"}", "parse error: the text is not valid UTF-8" },
        { "nested too deep", "{\"a\":" + std::string(600, '[') + std::string(600, ']') + "}", "parse error at byte 516: nesting too deep" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = ContentBlockerEngine::restore(c.stored);
        // ASSERT, because calling error() on a result that holds an engine is undefined. A failure
        // here leaves the whole test, so later rows do not run.
        ASSERT_FALSE(engine.has_value());
        // The failure is a variant, and a version mismatch for example is described as a
        // schemeError; a syntax fault must arrive as the reader's own error type, which the
        // message alone would not prove.
        ASSERT_TRUE(std::holds_alternative<JsonReaderError>(engine.error()));
        EXPECT_EQ(describe(engine.error()), c.message);
    }
}

// Both bounds are inclusive, and a number outside them is told apart from a value that is not an
// integer at all.
TEST(JsonCursor, IntegersAndTheirLimits)
{
    struct Case {
        const char* text;
        std::int64_t minimum;
        std::int64_t maximum;
        // Empty when the read must fail; message is then set, and it is null in the other rows.
        std::optional<std::int64_t> value;
        const char* message;
    };
    // 4294967295 is the largest 32-bit key, and one more must be refused rather than wrap to 0.
    // The magnitude of INT64_MIN is one above INT64_MAX, so a reader that built the positive
    // number first and negated it afterwards would overflow on a valid input. "1.0" is refused
    // although its value is whole: the spelling decides, not the value.
    const std::vector<Case> cases = {
        { "0", 0, 10, 0, nullptr },
        { "-0", 0, 10, 0, nullptr },
        { " 4294967295", 0, 4294967295, 4294967295, nullptr },
        { "4294967296", 0, 4294967295, std::nullopt, "n: number out of range" },
        { "-9223372036854775808", INT64_MIN, INT64_MAX, INT64_MIN, nullptr },
        { "9223372036854775808", INT64_MIN, INT64_MAX, std::nullopt, "n: number out of range" },
        { "1.0", 0, 10, std::nullopt, "n: expected an integer, found a number" },
        { "\"1\"", 0, 10, std::nullopt, "n: expected an integer, found a string" },
        { "01", 0, 10, 0, nullptr }, // the reader stops after "0"; the caller sees the "1" next
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new cursor for each row, so that a failure in one cannot affect the next.
        engine::JsonCursor cursor(c.text);
        // No row expects -1, so a read that reports success without storing a number is caught.
        std::int64_t value = -1;
        // "n" stands in for a member path and comes back as the prefix of the message.
        bool read = cursor.readInteger(c.minimum, c.maximum, value, "n");
        EXPECT_EQ(read, c.value.has_value());
        // The branch keeps each side valid: an empty optional is not dereferenced, and a null
        // message is not compared with a string.
        if (c.value)
            EXPECT_EQ(value, *c.value);
        else
            EXPECT_EQ(cursor.error().message, c.message);
    }
}

} // namespace
} // namespace velmora
