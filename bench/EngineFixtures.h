/*
 * Turns real filter lists into two JSON texts, one by running the converter and one by a small
 * line-by-line translation, so benchmarks can feed the same rules to an engine in two shapes. Both
 * start from one shared vector of lines. That vector and each JSON text are function-local
 * statics, built on first use and then handed out by reference for the rest of the process. The
 * first request for a fixture therefore carries the cost of reading and building, and belongs
 * outside a timed loop.
 */
#pragma once

// The engine's two fixtures of advanced-blocking JSON, made once per process
// from real lists (uBlock's filters.min.txt and EasyList):
//   converter  — the converter's own advanced-blocking output for the lists;
//   generated  — a deliberately simple stand-in made straight from the lists'
//                cosmetic lines (domains##+js(...) -> "scriptlet",
//                domains#@#+js(...) -> "ignore-previous-rules",
//                domains##selector:style(...) -> "css-inject", selectors with
//                extended pseudo-classes -> "css-extended"; url-filter ".*",
//                domains as "*domain"; entity domains, regex domains and
//                mixed include/exclude lists are skipped).

#include "BenchLists.h"

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "Text/JsonText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::bench {
namespace engine_fixtures {

inline std::vector<std::string> listLines()
{
    std::vector<std::string> lines;
    for (const std::string& path : { ublockFiltersPath(), easyListPath() })
        for (std::string& line : splitLines(readFile(path)))
            lines.push_back(std::move(line));
    return lines;
}

inline const std::vector<std::string>& lines()
{
    static const std::vector<std::string> all = listLines();
    return all;
}

// ---- The converter fixture -------------------------------------------------

inline const std::string& converterJson()
{
    static const std::string json = [] {
        ConversionResult result
            = ContentBlockerConverter().convertArray(lines(), { .safariVersion = SafariVersion::fromNumber(16.4), .advancedBlocking = true });
        // With no advanced rules in the result, the fixture is still a valid, empty JSON array.
        return result.advancedBlocking.value_or("[]");
    }();
    return json;
}

// ---- The generated fixture -------------------------------------------------

struct Domains {
    // Entries already carry the leading "*". After a successful parse at most one of the two lists
    // is filled, and both are empty for a rule without domains.
    std::vector<std::string> permitted;
    std::vector<std::string> restricted;
};

// nothing for domain lists this simple generator does not handle.
inline std::optional<Domains> parseDomains(std::string_view text)
{
    Domains domains;
    std::size_t start = 0;
    // Empty text skips the loop and gives empty lists, a rule for every site. The "<=" lets a
    // trailing comma through as an empty last domain: "a.com," reaches start 6, equal to its size,
    // and the line is refused below.
    while (start <= text.size() && !text.empty()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        std::string_view domain = text.substr(start, comma - start);
        start = comma + 1;
        bool negated = domain.starts_with('~');
        if (negated)
            domain.remove_prefix(1);
        // One unsupported domain refuses the whole line, because leaving just that domain out
        // would change where the rule applies.
        if (domain.empty() || domain.ends_with(".*") || domain.starts_with('/'))
            return std::nullopt;
        std::string entry(1, '*');
        entry.append(domain);
        (negated ? domains.restricted : domains.permitted).push_back(std::move(entry));
    }
    if (!domains.permitted.empty() && !domains.restricted.empty())
        return std::nullopt;
    return domains;
}

inline void appendList(std::string& out, const char* key, const std::vector<std::string>& items)
{
    // An empty list writes no key at all. Otherwise the text opens with a comma, so a member must
    // already stand before it in the object.
    if (items.empty())
        return;
    out += ",\"";
    out += key;
    out += "\":[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += i ? ",\"" : "\"";
        json::appendEscaped(out, items[i]);
        out += '"';
    }
    out += ']';
}

// Only the domains and the value are escaped; type and field go in as they are and must be plain
// literals. With a null field the value is ignored.
inline void appendEntry(std::string& out, const Domains& domains, std::string_view type, const char* field, const std::string& value)
{
    // The text begins as "[", so a length above 1 means an entry is already there and needs a
    // separator.
    if (out.size() > 1)
        out += ',';
    out += R"({"trigger":{"url-filter":".*")";
    appendList(out, "if-domain", domains.permitted);
    appendList(out, "unless-domain", domains.restricted);
    out += R"(},"action":{"type":")";
    out += type;
    out += '"';
    if (field) {
        out += ",\"";
        out += field;
        out += "\":\"";
        json::appendEscaped(out, value);
        out += '"';
    }
    out += "}}";
}

// Splits on a comma followed by a space, so a bare comma stays inside its argument. "set,
// adsAllowed, false" becomes {"name":"set","args":["adsAllowed","false"]}. Empty input still
// yields one empty part, which keeps front() valid.
inline std::string scriptletParam(std::string_view arguments)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= arguments.size()) {
        std::size_t comma = arguments.find(", ", start);
        if (comma == std::string_view::npos)
            comma = arguments.size();
        parts.emplace_back(arguments.substr(start, comma - start));
        start = comma + 2;
    }
    std::string param = "{\"name\":\"";
    json::appendEscaped(param, parts.front());
    param += "\",\"args\":[";
    for (std::size_t i = 1; i < parts.size(); ++i) {
        param += i > 1 ? ",\"" : "\"";
        json::appendEscaped(param, parts[i]);
        param += '"';
    }
    param += "]}";
    return param;
}

inline bool isExtendedSelector(std::string_view selector)
{
    // The match is a plain substring search. ":matches-css" has no parenthesis so that longer
    // names starting with it match too, and ":-abp-has(" needs its own entry because it does not
    // contain ":has(".
    for (std::string_view pseudo : { ":has(", ":has-text(", ":upward(", ":xpath(", ":matches-css", ":-abp-has(", ":remove(", ":min-text-length(" })
        if (selector.find(pseudo) != std::string_view::npos)
            return true;
    return false;
}

inline const std::string& generatedJson()
{
    static const std::string json = [] {
        std::string out = "[";
        for (std::string_view line : lines()) {
            bool exception = false;
            std::size_t marker = line.find("##");
            if (marker == std::string_view::npos) {
                marker = line.find("#@#");
                exception = marker != std::string_view::npos;
            }
            if (marker == std::string_view::npos || line.starts_with('!'))
                continue;
            std::optional<Domains> domains = parseDomains(line.substr(0, marker));
            if (!domains)
                continue;
            std::string_view body = line.substr(marker + (exception ? 3 : 2));
            if (body.starts_with("+js(") && body.ends_with(')')) {
                // Drops the 4 characters of "+js(" and the closing parenthesis: "+js(set, a, 1)"
                // has 14 characters, and the 9 from offset 4 are "set, a, 1". The result is JSON
                // text that is escaped again when stored as a string value.
                std::string param = scriptletParam(body.substr(4, body.size() - 5));
                if (exception)
                    appendEntry(out, *domains, "ignore-previous-rules", nullptr, {});
                else
                    appendEntry(out, *domains, "scriptlet", "scriptletParam", param);
            } else if (!exception && body.ends_with(')') && body.find(":style(") != std::string_view::npos) {
                std::size_t style = body.rfind(":style(");
                // 7 is the length of ":style(" and 8 adds the closing parenthesis: ".ad:style(top:
                // 0)" becomes ".ad { top: 0 }". This branch comes before the extended check, so a
                // selector with both forms ends up as "css-inject".
                std::string css = std::string(body.substr(0, style)) + " { " + std::string(body.substr(style + 7, body.size() - style - 8)) + " }";
                appendEntry(out, *domains, "css-inject", "css", css);
            } else if (!exception && isExtendedSelector(body)) {
                // Plain selectors, and exceptions other than scriptlet ones, match no branch and
                // add no entry.
                appendEntry(out, *domains, "css-extended", "css", std::string(body));
            }
        }
        out += ']';
        return out;
    }();
    return json;
}

} // namespace engine_fixtures

using engine_fixtures::converterJson;
using engine_fixtures::generatedJson;
using engine_fixtures::lines;

// 0: the converter fixture, 1: the generated one.
inline const std::string& engineFixture(std::int64_t which)
{
    return which == 0 ? converterJson() : generatedJson();
}

// Must choose by the same test as engineFixture, or results would be labelled with the wrong
// fixture.
inline const char* engineFixtureName(std::int64_t which)
{
    return which == 0 ? "converter" : "generated";
}

} // namespace velmora::bench
