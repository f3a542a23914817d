/*
 * Runs whole filter rules through RuleFactory and checks that the CSS checks accept or refuse them
 * with the expected error. Both tests feed tables of rules to expectCases(), so a row covers
 * parsing and the conversion of ":style()" as well as CheckedCss itself. One table is about hiding
 * selectors, the other about injected style blocks.
 */
#include "ContentBlockerConverter/CosmeticRules/CssSafety.h"

#include "ContentBlockerConverter/RuleFactory/RuleFactory.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

constexpr std::optional<SyntaxErrorCode> kSafe = std::nullopt;
constexpr std::optional<SyntaxErrorCode> kSelector = SyntaxErrorCode::forbiddenSelector;
constexpr std::optional<SyntaxErrorCode> kStyle = SyntaxErrorCode::forbiddenStyle;

// `error` is the expected refusal; an empty one means that the rule must be made.
struct Case {
    const char* rule;
    std::optional<SyntaxErrorCode> error;
};

// Each rule is made as a list's line is (uBlock's ":style()" rewritten first).
void expectCases(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Counter, failure list and factory are new for each case, so a failure cannot show up in
        // the next one. `failures` is declared before the factory because the observer holds a
        // reference to it.
        ErrorsCounter errors;
        std::vector<std::string> failures;
        RuleFactory factory(errors);
        factory.setFailureObserver([&](std::size_t, std::string_view, std::string_view error) { failures.emplace_back(error); });
        std::vector<RulePtr> rules = factory.createRules(std::vector<std::string> { c.rule }, SafariVersion::safari16_4(), nullptr);
        if (!c.error) {
            EXPECT_EQ(rules.size(), 1u);
            EXPECT_EQ(failures, std::vector<std::string> {});
        } else {
            EXPECT_TRUE(rules.empty());
            // Comparing the whole list also requires that the failure is reported exactly once.
            EXPECT_EQ(failures, std::vector<std::string> { SyntaxError(*c.error).description() });
        }
    }
}

TEST(CssSafety, SelectorsThatWouldLeaveTheirRuleFail)
{
    expectCases({
        { "example.org##.ad } body { background: red", kSelector },
        { "example.org##.ad{color:red}", kSelector },
        { "example.org#?#.ad } input[value^=\"a\"] { color: red } x:has(b)", kSelector },
        { "example.org##.ad; color: red", kSelector },
        { "example.org##.ad {remove:true;}", kSelector },
        { "example.org#@#.ad }", kSelector },
        { "example.org##a[title=\"never closed]", kSelector },
        { "example.org##a[title='a\\'] } b { x", kSelector },
        { "example.org##.ad /* swallows what follows", kSelector },
        { "example.org##.ad */ body", kSafe }, // no comment can be open to close
        { "example.org##div:has(.a", kSelector },
        { "example.org##div[data-x", kSelector },
        { "example.org##.ad\\", kSelector },
        { "example.org##div) } body { color: red", kSelector },
        // Braces and semicolons inside strings, brackets and parentheses
        // cannot close anything: real lists use them.
        { "example.org##div[style=\"width: 300px; height: 250px;\"]", kSafe },
        { "example.org##a[href*=\"{\"]", kSafe },
        { "example.org##div:has-text(/\\d{3}/)", kSafe },
        { "example.org#?#div:matches-css(height: /^[2-4]{1}px$/)", kSafe },
        { "example.org##:xpath('//*[contains(text(),\"Sponsored\")]')", kSafe },
        { "example.org##.min-h-\\[250px\\]", kSafe },
        { "example.org##.bg-white\\/50", kSafe },
    });
}

TEST(CssSafety, InjectedDeclarationsThatLoadOrLeaveTheirRuleFail)
{
    expectCases({
        { "example.org#$#.ad { background: url(https://evil.example/) }", kStyle },
        { "example.org#$#.ad { background: URL(https://evil.example/) }", kStyle },
        { "example.org#$#.ad { background: \\75 rl(https://evil.example/) }", kStyle },
        { "example.org#$#.ad { background: \\55rl(https://evil.example/) }", kStyle },
        { "example.org#$#.ad { background: \\url(https://evil.example/) }", kStyle },
        { "example.org#$#.ad { background: u/**/rl(https://evil.example/) }", kStyle },
        { "example.org#$#.ad { background: image-set(\"https://evil.example/\" 1x) }", kStyle },
        { "example.org#$#.ad { background: -webkit-image-set(\"https://evil.example/\" 1x) }", kStyle },
        { "example.org#$#.ad { background: image(\"https://evil.example/\") }", kStyle },
        { "example.org#$#.ad { background: cross-fade(a, b) }", kStyle },
        { "example.org#$#.ad { width: expression(alert(1)) }", kStyle },
        { "example.org#$#.ad { color: red } @import \"https://evil.example/\"; .b { color: red }", kStyle },
        { "example.org#$#@import \"https://evil.example/\"; .ad { color: red }", kSelector },
        { "example.org#$#.ad { color: red; @import x; }", kStyle },
        { "example.org#$#.ad { color: red } body { background: red }", kStyle },
        { "example.org#$#.ad { color: red; } } body { color: red }", kStyle },
        { "example.org#$#.ad { color: red /* }", kStyle },
        { "example.org#$#.ad { content: \"a }", kStyle },
        { "example.org#$#.ad } body { color: red }", kSelector },
        { "example.org##.ad:style(background: url(https://evil.example/))", kStyle },
        { "example.org##.ad:style(color: red } body { color: blue)", kStyle },
        { "example.org##.ad:style(background: ImAgE-SeT(\"x\" 1x))", kStyle },
        // What lists inject every day.
        { "example.org#$#.ad { display: none !important; }", kSafe },
        { "example.org#$#div[style=\"a;b\"] { height: 0 !important; overflow: hidden !important; }", kSafe },
        { "example.org##body:style(background-image: none !important)", kSafe },
        { "example.org##.min-h-\\[250px\\]:style(min-height: 0 !important;)", kSafe },
        { "example.org#$?#div:has(> .ad) { remove: true; }", kSafe },
    });
}

} // namespace
} // namespace velmora
