// Random rule sets built from the options and domain forms real lists and
// users write, converted for every browser version: no list written may be
// one the browser refuses as a whole. The browser's parser demands, of every
// entry, a non-empty url-filter, at most one non-empty condition list and
// lower-case ASCII domains, and of a list, no more entries than its limit.
// Entries only the advanced-blocking engine reads (scripts, scriptlets,
// injected and extended style) may hold an if-domain and an unless-domain
// list together.

#include "ContentBlockerConverter/Compilation/SafariRegex.h"
#include "ContentBlockerConverter/ContentBlockerConverter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

class RuleGrammar {
public:
    explicit RuleGrammar(std::uint32_t seed) : random_(seed) {}

    std::vector<std::string> ruleSet()
    {
        std::vector<std::string> rules;
        const std::size_t count = 1 + below(24);
        for (std::size_t i = 0; i < count; ++i)
            rules.push_back(below(2) ? networkRule() : cosmeticRule());
        return rules;
    }

private:
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    template <std::size_t N>
    std::string_view pick(const std::string_view (&items)[N])
    {
        return items[below(N)];
    }

    // Host forms: plain, subdomains, capitals, non-ASCII, Punycode, the
    // "name.*" wildcard, short ones the host extraction passes over.
    std::string_view host()
    {
        static constexpr std::string_view hosts[] = { "example.org", "ads.example.org", "Example.ORG", "пример.рф", "xn--e1afmkfd.xn--p1ai",
            "example.*", "bücher.de", "a.io", "tracker-1.example.net", "cimanow.cc", "sub.Example.org" };
        return pick(hosts);
    }

    std::string domainList(char separator)
    {
        std::string list;
        const std::size_t count = 1 + below(3);
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0)
                list.push_back(separator);
            if (below(3) == 0)
                list.push_back('~');
            list.append(host());
        }
        return list;
    }

    std::string networkRule()
    {
        std::string rule;
        if (below(3) == 0)
            rule = "@@";
        switch (below(8)) {
        case 0: rule.append("||").append(host()).append("^"); break;
        case 1: rule.append("||").append(host()).append("/ads/banner"); break;
        case 2: rule.append("|https://").append(host()).append("/"); break;
        case 3: rule.append("/banner/ad-"); break;
        case 4: rule.append("/ad[0-9]+\\.js/"); break;
        case 5: rule.append("||*"); break;
        case 6: rule.append(""); break;
        default: rule.append(host()).append("^"); break;
        }
        static constexpr std::string_view options[] = { "third-party", "3p", "~third-party", "first-party", "1p", "~first-party", "script",
            "image", "stylesheet", "xmlhttprequest", "other", "websocket", "subdocument", "~subdocument", "document", "elemhide",
            "generichide", "specifichide", "urlblock", "jsinject", "content", "important", "match-case", "popup", "ping", "media", "font",
            "~script", "all", "badfilter" };
        const std::size_t count = below(4);
        std::string list;
        for (std::size_t i = 0; i < count; ++i) {
            if (!list.empty())
                list.push_back(',');
            if (below(5) == 0)
                list.append("domain=").append(domainList('|'));
            else
                list.append(pick(options));
        }
        if (!list.empty())
            rule.append("$").append(list);
        return rule;
    }

    std::string cosmeticRule()
    {
        std::string rule;
        if (below(6) == 0)
            rule.append("[$path=/page]");
        if (below(4) != 0)
            rule.append(domainList(','));
        static constexpr std::string_view markers[] = { "##", "#@#", "#?#", "#@?#", "#$#", "#@$#", "#%#", "#@%#" };
        const std::string_view marker = pick(markers);
        rule.append(marker);
        if (marker.find('%') != std::string_view::npos) {
            static constexpr std::string_view scripts[] = { "//scriptlet('abort-on-property-read', 'adblock')", "//scriptlet('log')",
                "window.ads = false;" };
            rule.append(pick(scripts));
        } else if (marker.find('$') != std::string_view::npos) {
            rule.append(".ad { display: none !important; }");
        } else {
            static constexpr std::string_view selectors[] = { ".ad", "#banner", "div:has(> .ad)", "a[href^=\"http\"]" };
            rule.append(pick(selectors));
        }
        return rule;
    }

    std::mt19937 random_;
};

// Entries of the advanced output the engine alone reads: it takes an
// if-domain and an unless-domain list together.
bool isForEngineOnly(const nlohmann::json& entry)
{
    const std::string type = entry.at("action").at("type").get<std::string>();
    return type == "script" || type == "scriptlet" || type == "css-inject" || type == "css-extended";
}

// Why the browser would refuse this JSON list, or the empty text.
std::string refusal(const std::string& json, int limit)
{
    nlohmann::json list = nlohmann::json::parse(json, nullptr, false);
    if (list.is_discarded() || !list.is_array())
        return "not a JSON array";
    if (static_cast<int>(list.size()) > limit)
        return "more entries than the limit";
    for (const auto& entry : list) {
        const auto& trigger = entry.at("trigger");
        const std::string text = entry.dump();
        if (!trigger.contains("url-filter") || !trigger["url-filter"].is_string() || trigger["url-filter"].get<std::string>().empty())
            return "no url-filter: " + text;
        if (auto supported = SafariRegex::isRegexSupported(trigger["url-filter"].get<std::string>()); !supported)
            return supported.error().description() + ": " + text;
        int conditions = 0;
        for (const char* key : { "if-domain", "unless-domain", "if-top-url", "unless-top-url" }) {
            if (!trigger.contains(key))
                continue;
            ++conditions;
            if (!trigger[key].is_array() || trigger[key].empty())
                return std::string("empty ") + key + ": " + text;
            for (const auto& domain : trigger[key]) {
                const std::string name = domain.get<std::string>();
                if (name.empty())
                    return "empty domain: " + text;
                for (unsigned char c : name)
                    if (c >= 0x80 || (c >= 'A' && c <= 'Z'))
                        return "domain not lower-case ASCII: " + text;
            }
        }
        if (conditions > 1 && !(conditions == 2 && trigger.contains("if-domain") && trigger.contains("unless-domain") && isForEngineOnly(entry)))
            return "more than one condition: " + text;
    }
    return {};
}

TEST(GeneratedLists, TheBrowserRefusesNoListWritten)
{
    const SafariVersion versions[] = { SafariVersion::safari13(), SafariVersion::safari14(), SafariVersion::safari15(),
        SafariVersion::safari16(), SafariVersion::safari16_4() };
    RuleGrammar grammar(20261215);
    constexpr int sets = 6000;
    int entriesSeen = 0;
    for (int set = 0; set < sets; ++set) {
        const std::vector<std::string> rules = grammar.ruleSet();
        const bool optimize = set % 3 == 0;
        for (SafariVersion version : versions) {
            const ConversionResult result
                = ContentBlockerConverter().convertArray(rules, version, optimize, true, AdvancedBlockingFormat::json, std::nullopt, nullptr);
            entriesSeen += result.convertedCount;
            std::string problem = refusal(result.converted, version.rulesLimit());
            if (problem.empty() && result.advancedBlocking)
                problem = refusal(*result.advancedBlocking, version.rulesLimit());
            if (!problem.empty()) {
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
