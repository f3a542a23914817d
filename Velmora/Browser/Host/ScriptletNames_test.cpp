/*
 * Checks the scriptlet name lookup from four sides: how a written name is reduced to the library's
 * name, that no alias crosses between trusted-only and ordinary scriptlets, that the listed names
 * are exactly those the library source defines, and that the calls in real filter lists resolve.
 * The first three work on data built into the program. The last reads installed list files, runs
 * them through the converter and skips itself when their folder is absent.
 */
#include "Velmora/Browser/Host/ScriptletNames.h"

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "ContentBlockerConverter/CosmeticRules/ScriptTrust.h"
#include "Text/Text.h"
#include "Velmora/Browser/Host/ScriptletLibrary.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <re2/re2.h>
#include <sstream>

namespace velmora::browser {
namespace {

TEST(ScriptletNames, PrefixesSuffixAndAliasesResolveToTheLibraryName)
{
    struct Case {
        const char* written;
        std::optional<std::string_view> expected;
    };
    // The names that resolve to nothing matter as much as the others: "ubo-" is empty once the
    // prefix is gone, and "ubo-ubo-set" still reads "ubo-set" after one strip, which is no name in
    // the tables.
    const Case cases[] = {
        { "ubo-aopr", "abort-on-property-read" },
        { "ubo-abort-on-property-read.js", "abort-on-property-read" },
        { "ubo-set", "set-constant" },
        { "ubo-set-constant.js", "set-constant" },
        { "set-constant", "set-constant" },
        { "abp-abort-current-inline-script", "abort-current-script" },
        { "ubo-acis", "abort-current-script" },
        { "prevent-setTimeout", "no-setTimeout-if" },
        { "ubo-nostif", "no-setTimeout-if" },
        { "ubo-setTimeout-defuser.js", "no-setTimeout-if" },
        { "ubo-window.open-defuser", "no-window-open-if" },
        { "ubo-trusted-rpnt", "replace-node-text" },
        { "ubo-nano-sib", "nano-setInterval-booster" },
        { "ubo-ra.js", "remove-attr" },
        { "ubo-unknown-thing", std::nullopt },
        { "ubo-", std::nullopt },
        { "", std::nullopt },
        // A prefix is only stripped at the start, once.
        { "ubo-ubo-set", std::nullopt },
        { "set.js.js", std::nullopt },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.written);
        EXPECT_EQ(canonicalScriptletName(item.written), item.expected);
    }
}

// The converter keeps a trusted-only scriptlet only from a trusted source: no
// name may lead from one kind to the other, or a list could reach a
// trusted-only scriptlet through an ordinary name (or be refused an ordinary
// one for a trusted-looking name).
TEST(ScriptletNames, NoNameLeadsFromATrustedOnlyScriptletToAnOrdinaryOne)
{
    // Counts the trusted-only aliases, because the equality checks below would also hold if
    // isTrustedOnlyScriptlet answered false for everything.
    std::size_t trustedOnly = 0;
    for (const auto& [alias, canonical] : scriptletAliases()) {
        SCOPED_TRACE(alias);
        EXPECT_EQ(canonicalScriptletName(alias), canonical);
        EXPECT_EQ(isTrustedOnlyScriptlet(alias), isTrustedOnlyScriptlet(canonical));
        trustedOnly += isTrustedOnlyScriptlet(alias) ? 1 : 0;
    }
    // Every spelling the lookup accepts is judged alike.
    for (std::string_view name : libraryScriptletNames()) {
        SCOPED_TRACE(name);
        // For "set-constant" this tries "ubo-set-constant" and "abp-set-constant.js", so the trust
        // check has to see through the same prefixes and suffix as the lookup does.
        for (const std::string& written : { "ubo-" + std::string(name), "abp-" + std::string(name) + ".js" }) {
            // Asserted rather than expected: comparing trust says nothing about a spelling that
            // does not resolve to this name.
            ASSERT_EQ(canonicalScriptletName(written), name);
            EXPECT_EQ(isTrustedOnlyScriptlet(written), isTrustedOnlyScriptlet(name));
        }
    }
    EXPECT_TRUE(isTrustedOnlyScriptlet("replace-node-text"));
    EXPECT_GE(trustedOnly, 3u); // rpnt, trusted-rpnt, trusted-replace-node-text
}

TEST(ScriptletNames, EveryLibraryNameIsDefinedInTheShippedLibrary)
{
    std::string source(scriptletLibrarySource());
    std::set<std::string> defined;
    // Captures the quoted name in each define('...') of the library's JavaScript source; only
    // single-quoted names match.
    const RE2 definition(R"(define\('([^']+)')");
    // A view into source that FindAndConsume moves past each match, which is what ends the loop;
    // source has to outlive it.
    re2::StringPiece rest(source);
    std::string name;
    while (RE2::FindAndConsume(&rest, definition, &name))
        defined.insert(name);
    std::set<std::string> named(libraryScriptletNames().begin(), libraryScriptletNames().end());
    // Comparing whole sets catches both a listed name without a definition and a definition
    // missing from the list.
    EXPECT_EQ(defined, named);
    // Checked on the span itself, since the set above sorts its content and would hide a wrong
    // order.
    EXPECT_TRUE(std::ranges::is_sorted(libraryScriptletNames()));
}

// The scriptlet calls of uBlock Origin's own lists, as the converter writes
// them: at least 99% of the calls of scriptlets open to every list (all but
// the trusted-only ones) are calls the library runs.
TEST(ScriptletNames, LibraryCoversTheScriptletCallsOfTheRealLists)
{
    const std::filesystem::path folder = "/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/assets/ublock";
    // A machine without the extension skips the test, but once the folder exists, a list file that
    // cannot be opened fails it.
    if (!std::filesystem::exists(folder))
        GTEST_SKIP() << "webext-ublock-origin-firefox is not installed";
    std::map<std::string, std::size_t> byWrittenName;
    std::size_t total = 0, covered = 0;
    for (const char* name : { "filters.min.txt", "quick-fixes.min.txt", "privacy.min.txt", "unbreak.min.txt" }) {
        SCOPED_TRACE(name);
        std::ifstream file(folder / name, std::ios::binary);
        ASSERT_TRUE(file);
        std::stringstream text;
        text << file.rdbuf();
        std::vector<std::string> lines = text::splitLines(text::sanitizeUtf8(text.str()));
        ContentBlockerConverter converter;
        ConversionResult result = converter.convertArray(lines, SafariVersion::safari16_4(), false, true, AdvancedBlockingFormat::json);
        ASSERT_TRUE(result.advancedBlocking);
        for (const nlohmann::json& entry : nlohmann::json::parse(*result.advancedBlocking)) {
            const nlohmann::json& action = entry["action"];
            if (action.value("type", "") != "scriptlet")
                continue;
            // The scriptlet call is JSON held in a string inside the entry, so it takes a second
            // parse; a missing parameter or name ends up as an empty name, which counts as a call
            // not covered.
            std::string written = nlohmann::json::parse(action.value("scriptletParam", "{}")).value("name", "");
            // A view used only for the trusted-only test, so that "ubo-trusted-..." is recognised
            // behind its prefix; the counting and the lookup keep the name as written.
            std::string_view bare = written;
            if (bare.starts_with("ubo-"))
                bare.remove_prefix(4);
            if (bare.starts_with("trusted-"))
                continue;
            ++total;
            ++byWrittenName[written];
            if (canonicalScriptletName(written))
                ++covered;
        }
    }
    // The count comes first in the pair so that the descending sort puts the most used missing
    // names at the top of the report.
    std::vector<std::pair<std::size_t, std::string>> missing;
    for (const auto& [name, count] : byWrittenName)
        if (!canonicalScriptletName(name))
            missing.emplace_back(count, name);
    std::ranges::sort(missing, std::greater {});
    // Printed before the final checks, so the figures and missing names are there when one fails;
    // the ternary avoids dividing by zero when no call was found.
    std::cout << "scriptlet calls: " << total << ", run by the library: " << covered << " ("
              << (total ? 100.0 * static_cast<double>(covered) / static_cast<double>(total) : 0.0) << "%)\n";
    for (std::size_t i = 0; i < missing.size() && i < 15; ++i)
        std::cout << "  not in the library: " << missing[i].first << ' ' << missing[i].second << '\n';
    // Without this floor, an empty result would pass the next check as 0 >= 0. With 5001 calls, at
    // least 4951 must be covered.
    ASSERT_GT(total, 5000u);
    EXPECT_GE(static_cast<double>(covered), 0.99 * static_cast<double>(total));
}

} // namespace
} // namespace velmora::browser
