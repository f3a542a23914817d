/*
 * Checks the two halves of the trust decision: how a written scriptlet name is normalized and
 * classified, and which error a parsed rule gets. The first test calls the name functions
 * directly. The second runs rule text through CosmeticRule::parse(), so it also depends on the
 * parser setting the script, scriptlet and exception flags.
 */
#include "ContentBlockerConverter/CosmeticRules/ScriptTrust.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ScriptTrust, EverySpellingOfATrustedOnlyNameIsTrustedOnly)
{
    struct Case {
        const char* written;
        const char* normalized;
        bool trustedOnly;
    };
    // The last rows guard against loose matching: "remove-node-text" is only close to a listed
    // name, and "untrusted-set" holds "trusted-" but does not start with it.
    const Case cases[] = {
        { "trusted-set-constant", "trusted-set-constant", true },
        { "ubo-trusted-set.js", "trusted-set", true },
        { "abp-ubo-Trusted-Click-Element.js.js", "trusted-click-element", true },
        { "ubo-rpnt", "rpnt", true },
        { "REPLACE-NODE-TEXT", "replace-node-text", true },
        { "ubo-set-constant.js", "set-constant", false },
        { "remove-node-text", "remove-node-text", false },
        { "untrusted-set", "untrusted-set", false },
        { "", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(normalizedScriptletName(c.written), c.normalized);
        EXPECT_EQ(isTrustedOnlyScriptlet(c.written), c.trustedOnly);
    }
}

TEST(ScriptTrust, RulesThatNeedTrust)
{
    struct Case {
        const char* rule;
        std::optional<SyntaxErrorCode> requirement;
    };
    const Case cases[] = {
        { "example.org#%#alert(1)", SyntaxErrorCode::untrustedScript },
        { "example.org#%#//scriptlet('trusted-set-cookie', 'a', 'b')", SyntaxErrorCode::untrustedScriptlet },
        { "example.org#%#//scriptlet('set-cookie', 'a', 'yes')", std::nullopt },
        { "example.org#@%#alert(1)", std::nullopt },
        { "example.org#@%#//scriptlet('trusted-set-cookie', 'a', 'b')", std::nullopt },
        { "example.org##.ad", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        auto rule = CosmeticRule::parse(c.rule, SafariVersion::safari16_4());
        // Stops the test here on a parse failure, since the next line dereferences the result.
        ASSERT_TRUE(rule.has_value());
        std::optional<SyntaxError> requirement = trustRequirement(**rule);
        EXPECT_EQ(requirement.has_value(), c.requirement.has_value());
        // The codes are compared only when both exist; the check above already reports a mismatch
        // in presence.
        if (requirement && c.requirement) {
            EXPECT_EQ(requirement->code(), *c.requirement);
        }
    }
}

} // namespace
} // namespace velmora
