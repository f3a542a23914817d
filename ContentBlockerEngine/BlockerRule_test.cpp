/*
 * Pins down, row by row, how shortcuts are derived, how entries and stored rules are read, what
 * the stored form looks like and how faults are worded. Each table test walks a list of cases and
 * names the current one through SCOPED_TRACE, so a failure tells which row it came from. Rules are
 * compared as whole values and JSON and messages as exact text, so a change to a field, to the
 * member order or to a message's wording shows up here. The stored-form test also feeds its own
 * output back through the reader.
 */
#include "ContentBlockerEngine/BlockerRule.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// std::nullopt as the filter stands for a trigger without one, which is a different input from the
// empty text; as the shortcut it means that none is derived.
struct ShortcutCase {
    const char* name;
    std::optional<std::string> urlFilter;
    std::optional<std::string> shortcut;
};

TEST(BlockerRuleShortcut, DerivedFromUrlFilter)
{
    // In the regular-expression rows a construct takes the character before it along. `/ads{2}x/`
    // loses `s{2}` and leaves "ad" and "x"; `/ad[0-9]+banner/` loses `d[0-9]` and leaves "a" and
    // "banner"; `/abc\Dxyz/` loses `c\D`, so "xyz" beats "ab". In `/a(b)cdefgh(i)j/` the removal
    // runs from the first "(" to the last ")", and the single "j" that remains is too short. In
    // the plain rows "éé" takes four bytes but counts as two scalars, so "abc" wins.
    const std::vector<ShortcutCase> cases = {
        // Filters without a literal part.
        { "absent filter", std::nullopt, std::nullopt },
        { "empty filter", "", std::nullopt },
        { "any address", ".*", std::nullopt },
        { "any scheme", "^[htpsw]+://", std::nullopt },
        // Plain method: split at "*", "^", "|", take the longest piece, lower-case it.
        { "plain host pattern", "||ads.example.org^", "ads.example.org" },
        { "plain is lower-cased", "||ADS.Example.ORG^", "ads.example.org" },
        { "longest piece of one scalar", "*a*", std::nullopt },
        { "two scalars are enough", "*ab*", "ab" },
        { "first of equally long pieces", "abc*def", "abc" },
        { "pieces measured in scalars, not bytes", "\xC3\xA9\xC3\xA9*abc", "abc" },
        { "one non-ASCII scalar is too short", "*\xC3\xA9*", std::nullopt },
        { "non-ASCII lower-cased", "||\xC3\x84" "BC.de^", "\xC3\xA4" "bc.de" },
        { "only a leading slash is plain", "/ads/banner", "/ads/banner" },
        { "only a trailing slash is plain", "ads/", "ads/" },
        { "converter's usual form keeps its syntax", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*example\.org\/ads)",
            R"([htpsw]+:\/\/([a-z0-9-]+\.)*example\.org\/ads)" },
        // The host start's "*" repeats its group: the piece runs on through it.
        { "host start with a short host", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*ad\.cc([\/:&\?].*)?$)",
            R"([htpsw]+:\/\/([a-z0-9-]+\.)*ad\.cc([\/:&\?].)" },
        { "host start alone", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*)", R"([htpsw]+:\/\/([a-z0-9-]+\.)*)" },
        { "a longer piece later wins", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*ad\.cc\/*\/a-very-long-path-of-the-page-with-ads)",
            R"(\/a-very-long-path-of-the-page-with-ads)" },
        { "the host start's text elsewhere is plain", R"(x^[htpsw]+:\/\/([a-z0-9-]+\.)*ad\.cc)", R"([htpsw]+:\/\/([a-z0-9-]+\.))" },
        // Regular-expression method.
        { "letter escape takes the character before it", R"(/banner\d+\.js/)", "banne" },
        { "escaped dots become dots", R"(/ads\.example\.com/)", "ads.example.com" },
        { "non-capturing group refused", "/(?:ads)/", std::nullopt },
        { "look-ahead refused", "/ads(?=x)banner/", std::nullopt },
        { "the literal (!? refused", "/ads(!?x)banner/", std::nullopt },
        { "group at the very start", "/(ads)banner/", "banner" },
        { "group spans from first opening to last closing", "/a(b)cdefgh(i)j/", std::nullopt },
        { "escaped parentheses stay text", R"(/ads\(x\)/)", "ads.x." },
        { "character class removed", "/ad[0-9]+banner/", "banner" },
        { "repetition count removed", "/ads{2}x/", "ad" },
        { "upper-case letter escape", R"(/abc\Dxyz/)", "xyz" },
        { "anchors split", "/^ads$/", "ads" },
        { "regular expression lower-cased", R"(/ADS\.Example/)", "ads.example" },
        { "lone slash", "/", std::nullopt },
        { "two slashes", "//", std::nullopt },
        { "slashes around one scalar", "/a/", std::nullopt },
        // The first user-perceived character is "/" with a combining accent: it goes as a whole.
        { "enclosing characters are graphemes", "/\xCC\x81" "abc/", "abc" },
    };
    for (const ShortcutCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shortcutForUrlFilter(c.urlFilter), c.shortcut);
    }
}

struct EntryCase {
    const char* name;
    const char* entry;
    // Fields not named in a row are absent, and the defaulted operator== compares them too, so a
    // value the reader sets unexpectedly fails the row.
    BlockerRule rule;
};

TEST(BlockerRuleFromEntry, ReadsTriggerAndActionAndDerivesShortcut)
{
    // Rows with the filter ".*" expect no shortcut, as that filter has none. In the
    // repeated-trigger row the first trigger holds both a wrongly typed filter and a domain list;
    // the second replaces it whole, so neither the fault nor the list survives. The number under
    // "regex" is accepted because that member is unknown, unlike the ignored members whose types
    // are checked.
    const std::vector<EntryCase> cases = {
        { "scriptlet with domains",
            R"({"trigger":{"url-filter":".*","if-domain":["*example.com","a.org"]},"action":{"type":"scriptlet","scriptlet":"log","scriptletParam":"{\"name\":\"log\"}"}})",
            { .ifDomain = std::vector<std::string> { "*example.com", "a.org" }, .urlFilter = ".*", .type = "scriptlet",
                .scriptlet = "log", .scriptletParam = R"({"name":"log"})" } },
        { "given url-shortcut is ignored, shortcut derived",
            R"({"trigger":{"url-filter":"||ads.example.org^","url-shortcut":"zzz","unless-domain":["b.org"]},"action":{"type":"css-inject","css":"#a{}"}})",
            { .urlFilter = "||ads.example.org^", .unlessDomain = std::vector<std::string> { "b.org" }, .shortcut = "ads.example.org",
                .type = "css-inject", .css = "#a{}" } },
        { "ignored members of the right types; the resource types are kept",
            R"j({"trigger":{"url-filter":".*","url-filter-is-case-sensitive":true,"load-type":["third-party"],"resource-type":["script"],"load-context":["top-frame"],"regex":5},"action":{"type":"css-extended","selector":"#x","css":"#x:has(a)"}})j",
            { .urlFilter = ".*", .type = "css-extended", .css = "#x:has(a)", .resourceType = std::vector<std::string> { "script" } } },
        { "null members are absent",
            R"({"trigger":{"url-filter":null,"if-domain":null},"action":{"type":"script","script":null}})",
            { .type = "script" } },
        { "unknown members are ignored",
            R"j({"trigger":{"other":1},"action":{"type":"script","script":"x()","extra":[1]},"more":true})j",
            { .type = "script", .script = "x()" } },
        { "a repeated trigger replaces the earlier one as a whole",
            R"({"trigger":{"url-filter":1,"if-domain":["a.com"]},"trigger":{"url-filter":".*"},"action":{"type":"script"}})",
            { .urlFilter = ".*", .type = "script" } },
        { "a repeated member keeps its last value",
            R"({"trigger":{"url-filter":5,"url-filter":"||ads^"},"action":{"type":"a","type":"script"}})",
            { .urlFilter = "||ads^", .shortcut = "ads", .type = "script" } },
        { "empty domain lists are kept",
            R"({"trigger":{"if-domain":[],"unless-domain":[]},"action":{"type":"script"}})",
            { .ifDomain = std::vector<std::string> {}, .unlessDomain = std::vector<std::string> {}, .type = "script" } },
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto rule = BlockerRule::fromEntry(c.entry, "[0]");
        // ASSERT leaves the test here, since reading the value of a failed result is undefined.
        // The message after << is evaluated on failure alone, so error() is not called on a rule
        // that was read.
        ASSERT_TRUE(rule.has_value()) << rule.error().message;
        EXPECT_EQ(*rule, c.rule);
    }
}

// `json` is the exact text that `rule` must produce, with compact spacing and fixed member order.
struct StoredCase {
    const char* name;
    BlockerRule rule;
    const char* json;
};

TEST(BlockerRuleStoredForm, WritesFieldsInOrderAndReadsThemBack)
{
    const std::vector<StoredCase> cases = {
        { "only the type", { .type = "script" }, R"({"type":"script"})" },
        { "every field",
            { .ifDomain = std::vector<std::string> { "*a.com", "b.org" }, .urlFilter = "||ads^", .unlessDomain = std::vector<std::string> {},
                .shortcut = "ads", .type = "scriptlet", .css = "c", .script = "s", .scriptlet = "n", .scriptletParam = "{}",
                .resourceType = std::vector<std::string> { "script", "image" } },
            R"({"ifDomain":["*a.com","b.org"],"urlFilter":"||ads^","unlessDomain":[],"shortcut":"ads","type":"scriptlet","css":"c","script":"s","scriptlet":"n","scriptletParam":"{}","resourceType":["script","image"]})" },
        { "escapes quotes, backslashes and control bytes, keeps slashes and UTF-8",
            { .urlFilter = "a\\/b", .type = "script", .script = "alert(\"\xC3\xA9\")\n\x01" },
            R"({"urlFilter":"a\\/b","type":"script","script":"alert(\"é\")\n\u0001"})" },
        { "empty texts are present", { .urlFilter = "", .type = "", .css = "" }, R"({"urlFilter":"","type":"","css":""})" },
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh string for each row, because appendJson adds to what is already there.
        std::string out;
        c.rule.appendJson(out);
        EXPECT_EQ(out, c.json);
        // Reads what was just written, so writer and reader are checked against each other as well
        // as against the table.
        auto back = BlockerRule::fromStored(out, "r");
        ASSERT_TRUE(back.has_value()) << back.error().message;
        EXPECT_EQ(*back, c.rule);
    }
}

TEST(BlockerRuleStoredForm, KeepsTheStoredShortcut)
{
    // Deriving from "||ads^" would give "ads"; the stored text differs on purpose, so that a
    // reader deriving the shortcut again would be caught.
    auto rule = BlockerRule::fromStored(R"({"urlFilter":"||ads^","shortcut":"other","type":"script"})", "r");
    ASSERT_TRUE(rule.has_value());
    // An absent shortcut compares unequal to the text, so no separate check for presence is
    // needed.
    EXPECT_EQ(rule->shortcut, "other");
}

// `message` is the whole error text, including the path that the test passes in.
struct ErrorCase {
    const char* name;
    const char* json;
    const char* message;
};

TEST(BlockerRuleErrors, NameThePlaceOfTheFault)
{
    // Several rows hold more than one fault and fix which is reported. A bad "if-domain" wins over
    // a bad "css" and "load-type" although it comes last in the text, and a bad "css" wins over a
    // bad "load-type" that stands before it. Within a list the lowest bad index is named. The last
    // row lacks its closing brace: the text is 55 bytes long, so the fault lies at byte 55, and it
    // hides the wrongly typed "if-domain" before it.
    const std::vector<ErrorCase> entryCases = {
        { "entry not an object", "1", "[4]: expected an object, found a number" },
        { "trigger missing", R"({"action":{"type":"script"}})", "[4].trigger: missing" },
        { "action missing", R"({"trigger":{}})", "[4].action: missing" },
        { "trigger not an object", R"({"trigger":[],"action":{"type":"script"}})", "[4].trigger: expected an object, found an array" },
        { "type missing", R"({"trigger":{},"action":{}})", "[4].action.type: missing" },
        { "type null", R"({"trigger":{},"action":{"type":null}})", "[4].action.type: expected a string, found null" },
        { "url-filter a number", R"({"trigger":{"url-filter":1},"action":{"type":"script"}})", "[4].trigger.url-filter: expected a string, found a number" },
        { "if-domain a string", R"({"trigger":{"if-domain":"a.com"},"action":{"type":"script"}})", "[4].trigger.if-domain: expected an array, found a string" },
        { "unless-domain item a number", R"({"trigger":{"unless-domain":["a.com",2]},"action":{"type":"script"}})",
            "[4].trigger.unless-domain[1]: expected a string, found a number" },
        { "css a boolean", R"({"trigger":{},"action":{"type":"css-inject","css":true}})", "[4].action.css: expected a string, found a boolean" },
        { "ignored case flag of the wrong type", R"({"trigger":{"url-filter-is-case-sensitive":"yes"},"action":{"type":"script"}})",
            "[4].trigger.url-filter-is-case-sensitive: expected a boolean, found a string" },
        { "resource types of the wrong type", R"({"trigger":{"resource-type":"script"},"action":{"type":"script"}})",
            "[4].trigger.resource-type: expected an array, found a string" },
        { "ignored selector of the wrong type", R"({"trigger":{},"action":{"type":"script","selector":{}}})",
            "[4].action.selector: expected a string, found an object" },
        { "faults ranked by member, not by place in the text", R"({"action":{"type":"script","css":1},"trigger":{"load-type":5,"if-domain":"x"}})",
            "[4].trigger.if-domain: expected an array, found a string" },
        { "the action's fields before the ignored members", R"({"trigger":{"load-type":5},"action":{"css":1,"type":"script"}})",
            "[4].action.css: expected a string, found a number" },
        { "the first bad item of a list", R"({"trigger":{"if-domain":["a",1,true]},"action":{"type":"script"}})",
            "[4].trigger.if-domain[1]: expected a string, found a number" },
        { "a syntax fault wins over a fault of shape", R"({"trigger":{"if-domain":"x"},"action":{"type":"script"})",
            "parse error at byte 55: expected '}', found the end of the text" },
    };
    for (const ErrorCase& c : entryCases) {
        SCOPED_TRACE(c.name);
        auto rule = BlockerRule::fromEntry(c.json, "[4]");
        // Stops before error() is read, which is undefined for a result that holds a rule.
        ASSERT_FALSE(rule.has_value());
        EXPECT_EQ(rule.error().message, c.message);
    }

    // Stored rules use their own keys, such as "urlFilter" in place of "url-filter", and have no
    // trigger or action level, so the member follows the path directly.
    const std::vector<ErrorCase> storedCases = {
        { "stored rule not an object", "[]", "rules[1]: expected an object, found an array" },
        { "stored type missing", R"({"urlFilter":".*"})", "rules[1].type: missing" },
        { "stored shortcut a number", R"({"shortcut":5,"type":"script"})", "rules[1].shortcut: expected a string, found a number" },
    };
    // The same checks as above, through fromStored and with another path, which must appear
    // unchanged at the start of each message.
    for (const ErrorCase& c : storedCases) {
        SCOPED_TRACE(c.name);
        auto rule = BlockerRule::fromStored(c.json, "rules[1]");
        ASSERT_FALSE(rule.has_value());
        EXPECT_EQ(rule.error().message, c.message);
    }
}

} // namespace
} // namespace velmora
