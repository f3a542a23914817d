// Raw scripts and trusted-only scriptlets are kept only from trusted lines.
#include "ContentBlockerConverter/ContentBlockerConverter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace velmora {
namespace {

// What one conversion produced, together with the errors it reported on the way, so a test can
// check both the counts and the exact reasons.
struct Outcome {
    ConversionResult result;
    std::vector<std::string> explained; // "line: error" for every dropped rule
};

// Converts `lines` for Safari 16.4 with advanced blocking on, trusting only the lines named by
// `trusted`. Line numbers in `explained` start at 0.
Outcome convert(const std::vector<std::string>& lines, TrustedLines trusted)
{
    Outcome outcome;
    // The callback writes into the local `outcome` by reference and ignores its second argument.
    // The reporter is passed by address below, so it has to live until convertArray returns.
    FailureReporter reporter([&](std::size_t line, std::string_view, std::string_view error) {
        outcome.explained.push_back(std::to_string(line) + ": " + std::string(error));
    });
    outcome.result = ContentBlockerConverter().convertArray(lines,
        { .safariVersion = SafariVersion::safari16_4(),
            .advancedBlocking = true,
            .trustedLines = std::move(trusted),
            .client = &reporter });
    return outcome;
}

// The full description of SyntaxErrorCode::untrustedScript, kind name included. It is spelled out
// here, so a change to the wording in the message table makes these tests fail.
constexpr const char* kScriptRefused = R"(invalidRule(message: "Script rules run only from trusted sources"))";

// `name` is the scriptlet name as the error reports it: with the "ubo-" or "abp-" prefix for rules
// written in those syntaxes, and with its letter case kept.
std::string scriptletRefused(const std::string& name)
{
    return "invalidRule(message: \"The scriptlet " + name + " runs only from trusted sources\")";
}

// Runs every case twice, untrusted and trusted. A case with a refusal text must be dropped in the
// first run and kept in the second; a case without one must be kept in both.
TEST(SourceTrust, ScriptsAndTrustedOnlyScriptletsNeedATrustedSource)
{
    struct Case {
        const char* name;
        std::string line;
        std::string refusal; // empty: kept from any source
    };
    // The refused names show how the check matches: letter case does not matter, prefixes are
    // looked through even when doubled, and replace-node-text and rpnt count although they lack
    // the word "trusted". The word must begin the name, so "untrusted-set" is kept. A call without
    // the leading "//" is a raw script.
    const std::vector<Case> cases = {
        { "raw script", "example.org#%#window.leak = 1;", kScriptRefused },
        { "raw script that looks like a call", "example.org#%#scriptlet('set-constant', 'a', '1')", kScriptRefused },
        { "trusted scriptlet", "example.org#%#//scriptlet('trusted-set-constant', 'a', '{\"b\":1}')", scriptletRefused("trusted-set-constant") },
        { "uBlock trusted scriptlet", "example.org##+js(trusted-set, a, 1)", scriptletRefused("ubo-trusted-set") },
        { "uBlock trusted scriptlet, other spelling", "example.org##+js(Trusted-Set-Cookie.js, a, b)", scriptletRefused("ubo-Trusted-Set-Cookie.js") },
        { "snippet of a trusted name", "example.org#$#trusted-click-element button", scriptletRefused("abp-trusted-click-element") },
        { "prefixed twice", "example.org#%#//scriptlet('abp-ubo-trusted-rpnt', 'script', 'a', 'b')", scriptletRefused("abp-ubo-trusted-rpnt") },
        { "replace-node-text", "example.org#%#//scriptlet('replace-node-text', 'script', 'a', 'b')", scriptletRefused("replace-node-text") },
        { "its alias rpnt", "example.org##+js(rpnt, script, a, b)", scriptletRefused("ubo-rpnt") },
        { "ordinary scriptlet", "example.org#%#//scriptlet('set-constant', 'a', '1')", "" },
        { "ordinary uBlock scriptlet", "example.org##+js(set, a, 1)", "" },
        { "ordinary alias", "example.org##+js(nostif, ads)", "" },
        { "a name that only holds the word", "example.org##+js(untrusted-set, a, 1)", "" },
    };
    for (const Case& c : cases) {
        for (bool trusted : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (trusted ? ", trusted" : ", untrusted"));
            Outcome outcome = convert({ "||ads.example^", c.line }, trusted ? TrustedLines::all() : TrustedLines::none());
            const bool kept = trusted || c.refusal.empty();
            EXPECT_EQ(outcome.result.advancedBlockingConvertedCount, kept ? 1 : 0);
            EXPECT_EQ(outcome.result.errorsCount, kept ? 0 : 1);
            // Comparing the whole vector also proves that a kept rule reports nothing.
            EXPECT_EQ(outcome.explained, kept ? std::vector<std::string> {} : std::vector<std::string> { "1: " + c.refusal });
            // The list's other rules are untouched either way.
            EXPECT_EQ(outcome.result.convertedCount, 1);
        }
    }
}

TEST(SourceTrust, OnlyTheTrustedLinesOfAJoinedInputKeepTheirScripts)
{
    const std::vector<std::string> lines = {
        "a.example#%#window.first = 1;",
        "a.example##+js(trusted-set, first, 1)",
        "b.example#%#window.second = 1;",
        "b.example##+js(trusted-set, second, 1)",
        "c.example#%#window.third = 1;",
    };
    Outcome outcome = convert(lines, TrustedLines::ranges({ { 0, 2 }, { 4, 5 } }));
    EXPECT_EQ(outcome.explained, (std::vector<std::string> { "2: " + std::string(kScriptRefused), "3: " + scriptletRefused("ubo-trusted-set") }));
    const std::string advanced = outcome.result.advancedBlocking.value_or("");
    EXPECT_NE(advanced.find("window.first"), std::string::npos);
    EXPECT_NE(advanced.find("window.third"), std::string::npos);
    EXPECT_NE(advanced.find("ubo-trusted-set"), std::string::npos);
    // Both untrusted lines contain "second", so one search covers the two of them.
    EXPECT_EQ(advanced.find("second"), std::string::npos);
}

TEST(SourceTrust, ExceptionsNeedNoTrustAndStillApply)
{
    // An untrusted list may switch a trusted list's scriptlet off.
    Outcome outcome = convert({ "example.org##+js(trusted-set, a, 1)", "example.org#@#+js(trusted-set, a, 1)", "example.org#@%#window.x = 1;" },
        TrustedLines::ranges({ { 0, 1 } }));
    EXPECT_EQ(outcome.result.errorsCount, 0);
    // Passes both when there is no advanced output and when there is some without the scriptlet.
    EXPECT_EQ(outcome.result.advancedBlocking.value_or("").find("trusted-set"), std::string::npos);
}

// No trusted lines are given, and the two expected errors show that scripts are then refused by
// default. The surviving rule is compared as a whole, which also fixes its rewritten form: the
// "ubo-" prefix and double-quoted arguments.
TEST(SourceTrust, TextOutputDropsWhatTheJsonOutputDrops)
{
    const std::vector<std::string> lines = { "example.org#%#window.x = 1;", "example.org##+js(rpnt, script, a, b)", "example.org##+js(set, a, 1)" };
    ConversionResult result = ContentBlockerConverter().convertArray(lines,
        { .safariVersion = SafariVersion::safari16_4(), .advancedBlocking = true, .advancedBlockingFormat = AdvancedBlockingFormat::txt });
    EXPECT_EQ(result.errorsCount, 2);
    EXPECT_EQ(result.advancedBlockingText, "example.org#%#//scriptlet(\"ubo-set\", \"a\", \"1\")");
}

} // namespace
} // namespace velmora
