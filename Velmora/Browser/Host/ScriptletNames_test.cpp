/*
 * Checks name resolution at three levels: against fixed spellings, against the definitions in the
 * shipped library source, and against the calls in an installed filter list. The last one runs the
 * converter on that list and looks up the names in its JSON output, so it measures the spellings
 * the converter really writes. It is skipped where the list is not installed.
 */
#include "Velmora/Browser/Host/ScriptletNames.h"

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "ContentBlockerConverter/Support/Text.h"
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
        // nullopt marks names that must stay unresolved, such as "ubo-", which leaves an empty
        // string once its prefix is cut.
        std::optional<std::string_view> expected;
    };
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

TEST(ScriptletNames, EveryLibraryNameIsDefinedInTheShippedLibrary)
{
    std::string source(scriptletLibrarySource());
    std::set<std::string> defined;
    // Captures the single-quoted name after `define(` in the JavaScript source, so a definition
    // written with double quotes would not be found.
    const RE2 definition(R"(define\('([^']+)')");
    re2::StringPiece rest(source);
    std::string name;
    // FindAndConsume moves rest past each match, which is what ends the loop; rest only views
    // source, so source has to stay alive and unchanged.
    while (RE2::FindAndConsume(&rest, definition, &name))
        defined.insert(name);
    std::set<std::string> named(libraryScriptletNames().begin(), libraryScriptletNames().end());
    // Equality catches both directions: a name listed without a definition and a definition
    // missing from the list.
    EXPECT_EQ(defined, named);
    // canonicalScriptletName uses a binary search on this list, which could miss names if the
    // order broke.
    EXPECT_TRUE(std::ranges::is_sorted(libraryScriptletNames()));
}

// The scriptlet calls of uBlock Origin's own list, as the converter writes
// them, are at least 80% calls the library runs.
TEST(ScriptletNames, LibraryCoversMostScriptletCallsOfTheRealList)
{
    const std::filesystem::path list = "/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/assets/ublock/filters.min.txt";
    if (!std::filesystem::exists(list))
        GTEST_SKIP() << "webext-ublock-origin-firefox is not installed";
    std::ifstream file(list, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> lines = text::splitLines(text::sanitizeUtf8(text.str()));
    ContentBlockerConverter converter;
    ConversionResult result = converter.convertArray(lines, SafariVersion::safari16_4(), false, true, AdvancedBlockingFormat::json);
    ASSERT_TRUE(result.advancedBlocking);
    nlohmann::json entries = nlohmann::json::parse(*result.advancedBlocking);

    std::map<std::string, std::size_t> byWrittenName;
    std::map<std::string, std::size_t> byLibraryName;
    std::size_t total = 0, covered = 0;
    for (const nlohmann::json& entry : entries) {
        const nlohmann::json& action = entry["action"];
        if (action.value("type", "") != "scriptlet")
            continue;
        // scriptletParam holds JSON as text inside the JSON entry, so it is parsed a second time.
        // A missing name becomes "", which counts in the total but is not covered.
        std::string name = nlohmann::json::parse(action.value("scriptletParam", "{}")).value("name", "");
        ++total;
        ++byWrittenName[name];
        if (std::optional<std::string_view> canonical = canonicalScriptletName(name)) {
            ++covered;
            ++byLibraryName[std::string(*canonical)];
        }
    }
    std::vector<std::pair<std::size_t, std::string>> ranked;
    for (const auto& [name, count] : byWrittenName)
        ranked.emplace_back(count, name);
    // Pairs compare by count first, so the most frequent names lead; equal counts fall back to
    // reverse name order.
    std::ranges::sort(ranked, std::greater {});
    std::cout << "scriptlet calls: " << total << ", run by the library: " << covered << " ("
              << (total ? 100.0 * static_cast<double>(covered) / static_cast<double>(total) : 0.0) << "%)\n";
    for (std::size_t i = 0; i < ranked.size() && i < 25; ++i)
        std::cout << "  " << ranked[i].first << ' ' << ranked[i].second
                  << (canonicalScriptletName(ranked[i].second) ? "" : "  (not in the library)") << '\n';
    // Without this bound a list with no scriptlet calls would pass the next check, as 0 >= 0.8 * 0
    // holds. With 1250 calls, 1000 must resolve.
    ASSERT_GT(total, 1000u);
    EXPECT_GE(static_cast<double>(covered), 0.8 * static_cast<double>(total));
}

} // namespace
} // namespace velmora::browser
