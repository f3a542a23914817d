// Random rule sets (RuleGrammar) converted for every browser version: no
// list written may be one the browser refuses as a whole. The browser's
// parser and compiler demand, of every entry, a non-empty url-filter it can
// parse and compile in time (printable ASCII, short, few quantifiers), at
// most one non-empty condition list and domains that are host names, and of
// a list, no more entries than its limit. Entries only the advanced-blocking
// engine reads (scripts, scriptlets, injected and extended style) may hold
// an if-domain and an unless-domain list together. Checked here on the
// JSON, apart from the converter's own checks; webkit-compile runs the real
// compiler on a sample of the same rules (tools/webkit-compile).

#include "ContentBlockerConverter/BrowserJsonChecks.h"
#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "ContentBlockerConverter/RuleGrammar.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

using testing::RuleGrammar;

// Why the browser would refuse this JSON list, or the empty text.
std::string refusal(const std::string& json, int limit)
{
    nlohmann::json list = nlohmann::json::parse(json, nullptr, false);
    if (list.is_discarded() || !list.is_array())
        return "not a JSON array";
    if (static_cast<int>(list.size()) > limit)
        return "more entries than the limit";
    for (const auto& entry : list)
        if (std::string why = testing::browserRefusalOfJson(entry); !why.empty())
            return why;
    return {};
}

TEST(GeneratedLists, TheBrowserRefusesNoListWritten)
{
    const SafariVersion versions[] = { SafariVersion::safari13(), SafariVersion::safari14(), SafariVersion::safari15(),
        SafariVersion::safari16(), SafariVersion::safari16_4() };
    // A fixed seed repeats the same sets on each run, so a failure can be reproduced.
    RuleGrammar grammar(20261215);
    constexpr int sets = 6000;
    int entriesSeen = 0;
    for (int set = 0; set < sets; ++set) {
        const std::vector<std::string> rules = grammar.ruleSet();
        // Sets 0, 3, 6 and so on are converted with optimisation, 2000 of the 6000; each set goes
        // through all five versions with the same setting.
        const bool optimize = set % 3 == 0;
        for (SafariVersion version : versions) {
            const ConversionResult result
                = ContentBlockerConverter().convertArray(rules, version, optimize, true, AdvancedBlockingFormat::json, std::nullopt, nullptr);
            entriesSeen += result.convertedCount;
            std::string problem = refusal(result.converted, version.rulesLimit());
            // The advanced list is optional and is held to the same demands and the same limit,
            // but only looked at when the main list passed.
            if (problem.empty() && result.advancedBlocking)
                problem = refusal(*result.advancedBlocking, version.rulesLimit());
            if (!problem.empty()) {
                // The whole set is printed, not one rule, because an entry can result from several
                // rules acting together. FAIL then returns from the test, so only the first
                // refused list is reported.
                std::string list;
                for (const std::string& rule : rules)
                    list.append(rule).push_back('\n');
                FAIL() << version.debugDescription() << ": " << problem << "\nfrom the rules:\n" << list;
            }
        }
    }
    // The grammar must reach the compiler, not only the rule parser.
    EXPECT_GT(entriesSeen, sets);
}

} // namespace
} // namespace velmora
