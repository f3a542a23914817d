#pragma once

// Test support: random rule sets built from the options and domain forms
// real lists and users write, and from the lines that once made the browser
// refuse a whole list (domains with bytes a host name never holds, very long
// or wildcard-heavy patterns, control bytes). The same seed gives the same
// rules everywhere.
//
//   RuleGrammar grammar(seed);
//   std::vector<std::string> rules = grammar.ruleSet();   // 1 to 24 lines

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::testing {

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
    // "name.*" wildcard, short ones the host extraction passes over; now
    // and then one with a byte no host name holds (the browser builds a
    // regular expression from each domain as it is), also inside a
    // non-ASCII name that becomes Punycode, or one too long for a host.
    std::string host()
    {
        static constexpr std::string_view hosts[] = { "example.org", "ads.example.org", "Example.ORG", "пример.рф", "xn--e1afmkfd.xn--p1ai",
            "example.*", "bücher.de", "a.io", "tracker-1.example.net", "cimanow.cc", "sub.Example.org", "under_score.example" };
        static constexpr std::string_view odd[] = { "exa(mple.com", "exa^mple.com", "a!c@.^", "exa mple.org", "exa{mple}.com", "exa)mple.com",
            "exa$mple.com", "exa\\mple.com", "exa\x01mple.com", "exä(mple.com", "bü^cher.de", "[::1]", "site.com>>", "/ad[0-9]\\.com/",
            "*.example.org", "exa*mple.com", "exa\x7fmple.com", "exa+mple.com", "exa?mple.com", "exa\tmple.com" };
        if (below(8) == 0)
            return std::string(pick(odd));
        if (below(200) == 0)
            return std::string(300, 'a') + ".com";
        return std::string(pick(hosts));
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

    // A pattern whose url-filter the browser would refuse or take long to
    // compile: very long, wildcard-heavy, with control bytes, with a
    // character class range that runs backwards.
    std::string heavyPattern()
    {
        switch (below(8)) {
        case 6: return "/ad[z-a]s/";
        case 7: return "/ad[0-9a-^f][\\/-\\.]/";
        case 0: return "||" + std::string(4000 + below(200), 'a') + "^";
        case 1: return "/" + std::string(3000 + below(3000), 'b');
        case 2: {
            std::string pattern = "||ads.example^";
            const std::size_t stars = 30 + below(60);
            for (std::size_t i = 0; i < stars; ++i)
                pattern.append("*").push_back(static_cast<char>('a' + i % 26));
            return pattern;
        }
        case 3: return "/ad" + std::string(1 + below(3), '\0') + "s/";
        case 4: return "||ads\x01.example^";
        default: return "/a[0-9]+" + std::string(20 + below(60), '?') + "/";
        }
    }

    std::string networkRule()
    {
        std::string rule;
        if (below(3) == 0)
            rule = "@@";
        switch (below(9)) {
        case 0: rule.append("||").append(host()).append("^"); break;
        case 1: rule.append("||").append(host()).append("/ads/banner"); break;
        case 2: rule.append("|https://").append(host()).append("/"); break;
        case 3: rule.append("/banner/ad-"); break;
        case 4: rule.append("/ad[0-9]+\\.js/"); break;
        case 5: rule.append("||*"); break;
        case 6: rule.append(""); break;
        case 7: rule.append(below(4) == 0 ? heavyPattern() : host() + "^"); break;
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
        if (below(6) == 0) {
            static constexpr std::string_view paths[] = { "[$path=/page]", "[$path=/\\/ad[0-9]+\\/page/]", "[$path=/a\x01]" };
            rule.append(pick(paths));
        }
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

} // namespace velmora::testing
