/*
 * Turns one line of filter text into a CosmeticRule, or into an error that says why it was
 * refused. CosmeticRule::parse first finds the leftmost marker, which splits the line: the text
 * before it holds domains and an optional "[$...]" block of modifiers, the text after it is the
 * content. The marker decides whether the content is a selector, a style or a script, and whether
 * the rule is an exception. The content is then scanned for extended CSS and, for selectors and
 * styles, checked by CheckedCss. The first error at any step ends the parse and drops the
 * half-filled rule.
 */
#include "ContentBlockerConverter/CosmeticRules/CosmeticRule.h"

#include "ContentBlockerConverter/CosmeticRules/CssSafety.h"
#include "ContentBlockerConverter/CosmeticRules/ScriptletParser.h"
#include "ContentBlockerConverter/NetworkRules/SimpleRegex.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {

namespace {

// markerText indexes this table with the numeric value of CosmeticRuleMarker, so the order here
// must follow the enum. The lengths matter too: parse skips that many bytes to reach the content.
constexpr auto kMarkerTexts = std::to_array<std::string_view>({
    "##", "#@#", "#?#", "#@?#", "#$#", "#@$#", "#$?#", "#@$?#", "#%#", "#@%#", "$$", "$@$",
});

// Pseudo-classes that only the extended-CSS engine understands, written as
// ":" + name + "(". "has" and "is" are native in newer browsers (see
// isExtendedCssContent).
constexpr auto kExtendedPseudoClasses = std::to_array<std::string_view>({
    "has", "is", "has-text", "contains", "matches-css", "if", "if-not", "xpath", "nth-ancestor", "upward", "remove",
    "matches-attr", "matches-property",
});

// Separates a scriptlet call, which ScriptletParser takes apart, from plain script text after the
// same markers.
constexpr std::string_view kScriptletPrefix = "//scriptlet(";

// The marker starting with "#" or "$" at `i`, if any. Bytes past the end read
// as 0, which matches no marker byte.
std::optional<CosmeticRuleMarker> markerAt(std::string_view text, std::size_t i)
{
    auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
    using M = CosmeticRuleMarker;
    // text[i] is read without a bounds check, so `i` must lie inside the text; only the bytes
    // after it go through `at`.
    if (text[i] == '$') {
        if (at(i + 1) == '@' && at(i + 2) == '$')
            return M::htmlException;
        if (at(i + 1) == '$')
            return M::html;
        return std::nullopt;
    }
    switch (at(i + 1)) {
    case '#':
        return M::elementHiding;
    case '@':
        // A prefix alone is not enough: "#@$" counts only once a closing "#" follows, either
        // directly or after "?". Otherwise the result is no marker, and the caller moves on to its
        // next candidate.
        switch (at(i + 2)) {
        case '#':
            return M::elementHidingException;
        case '?':
            if (at(i + 3) == '#')
                return M::elementHidingExtCSSException;
            break;
        case '$':
            if (at(i + 3) == '#')
                return M::cssException;
            if (at(i + 3) == '?' && at(i + 4) == '#')
                return M::cssExtCSSException;
            break;
        case '%':
            if (at(i + 3) == '#')
                return M::jsException;
            break;
        }
        break;
    case '?':
        if (at(i + 2) == '#')
            return M::elementHidingExtCSS;
        break;
    case '$':
        if (at(i + 2) == '#')
            return M::css;
        if (at(i + 2) == '?' && at(i + 3) == '#')
            return M::cssExtCSS;
        break;
    case '%':
        if (at(i + 2) == '#')
            return M::js;
        break;
    }
    return std::nullopt;
}

// Next position of `c` in [from, limit), or `limit`.
std::size_t findByte(std::string_view text, char c, std::size_t from, std::size_t limit)
{
    // Keeps `limit - from` from wrapping around when the caller steps past the last candidate.
    if (from >= limit)
        return limit;
    // memchr yields a pointer, so the start of the text, not `from`, is subtracted to give an
    // index into the whole text.
    const void* found = std::memchr(text.data() + from, c, limit - from);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : limit;
}

// The first ':', '[' or '(' at or after `from`, or the end: the only bytes
// the extended-CSS check acts on, and few in a selector.
std::size_t nextPseudoClassByte(std::string_view text, std::size_t from)
{
    std::size_t i = from;
#if defined(__SSE2__)
    // Compares 16 bytes at once. Bit k of the mask stands for byte k, so the lowest set bit is the
    // first hit, and the zero test matters because __builtin_ctz is undefined for 0. The loop
    // bound keeps each load inside the text; the plain loop below handles the remaining tail, or
    // everything when SSE2 is absent.
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(':')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('['))),
            _mm_cmpeq_epi8(bytes, _mm_set1_epi8('(')));
        if (const int mask = _mm_movemask_epi8(found))
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < text.size(); ++i)
        if (text[i] == ':' || text[i] == '[' || text[i] == '(')
            return i;
    return text.size();
}

bool isExtendedPseudoClass(std::string_view name)
{
    // Compares the whole name and is case-sensitive, so "has-text" is matched by its own entry and
    // not by "has".
    return std::ranges::find(kExtendedPseudoClasses, name) != kExtendedPseudoClasses.end();
}

bool isExceptionMarker(CosmeticRuleMarker marker)
{
    using M = CosmeticRuleMarker;
    switch (marker) {
    case M::elementHidingException:
    case M::elementHidingExtCSSException:
    case M::cssException:
    case M::cssExtCSSException:
    case M::jsException:
    case M::htmlException:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string_view markerText(CosmeticRuleMarker marker)
{
    return kMarkerTexts[static_cast<std::size_t>(marker)];
}

std::optional<CosmeticMarkerMatch> findCosmeticRuleMarker(std::string_view ruleText)
{
    // The size check also keeps `size() - 1` below from wrapping on an empty line.
    if (ruleText.size() < 3 || ruleText.front() == '@' || ruleText.front() == '|')
        return std::nullopt;

    // Markers start with "#" or "$"; most lines have few of either, so jump
    // between them instead of looking at every byte. A marker can start at
    // any byte but the last.
    const std::size_t limit = ruleText.size() - 1;
    // `hash` and `dollar` each hold the next untested position of their byte, or `limit` once
    // there is none. Testing the smaller one first makes the leftmost marker win, and only the
    // tested one advances, so neither byte is searched for twice over the same stretch. In "a#$$b"
    // the "#" at 1 starts no marker, so `hash` becomes 4, the limit, and the "$" at 2 then gives
    // "$$" at position 2.
    std::size_t hash = findByte(ruleText, '#', 0, limit);
    std::size_t dollar = findByte(ruleText, '$', 0, limit);
    while (hash < limit || dollar < limit) {
        std::size_t i = std::min(hash, dollar);
        if (auto marker = markerAt(ruleText, i))
            return CosmeticMarkerMatch { i, *marker };
        if (i == hash)
            hash = findByte(ruleText, '#', i + 1, limit);
        else
            dollar = findByte(ruleText, '$', i + 1, limit);
    }
    return std::nullopt;
}

bool isExtendedCssContent(std::string_view content, SafariVersion version)
{
    // "[-ext-" takes six bytes, and so does the shortest pseudo-class call with an argument, such
    // as ":if(a)".
    if (content.size() < 6)
        return false;

    constexpr std::size_t noName = std::string_view::npos;
    // Where the name after the latest ':' begins, or noName once a '(' has used it up. In
    // "div:not(:has-text(ad))" the '(' at 7 ends "not", which is not extended, and the scan goes
    // on; the ':' at 8 starts a new name, and the '(' at 17 ends "has-text", which returns true.
    std::size_t nameStart = noName;
    for (std::size_t i = 0; i < content.size(); ++i) {
        i = nextPseudoClassByte(content, i);
        if (i == content.size())
            break;
        switch (content[i]) {
        case ':':
            if (i + 1 == content.size())
                return false;
            // A later ':' simply replaces the start, so for "::" the name begins after the second
            // colon.
            nameStart = i + 1;
            break;
        case '[':
            if (content.substr(i).starts_with("[-ext-"))
                return true;
            break;
        case '(': {
            // A '(' with no ':' since the previous '(' is plain grouping or an argument, not a
            // pseudo-class call.
            if (nameStart == noName)
                break;
            std::string_view name = content.substr(nameStart, i - nameStart);
            nameStart = noName;
            if (name.size() < 2)
                break;
            // A native "has" or "is" only leaves the switch, not the loop, because its argument
            // may still hold an extended pseudo-class.
            if (name == "has" && version.isSafari16_4OrGreater())
                break;
            if (name == "is" && version.isSafari14OrGreater())
                break;
            if (name.starts_with("-abp-") || isExtendedPseudoClass(name))
                return true;
            break;
        }
        default:
            break;
        }
    }
    return false;
}

ParseResult<std::shared_ptr<CosmeticRule>> CosmeticRule::parse(std::string_view ruleText, SafariVersion version)
{
    auto match = findCosmeticRuleMarker(ruleText);
    if (!match)
        return syntaxError(SyntaxErrorCode::notCosmeticRule);
    const CosmeticRuleMarker marker = match->marker;

    // For "example.org###ad" the marker "##" sits at 11, so the content starts at 13 and is "#ad".
    std::string_view content = ruleText.substr(match->position + markerText(marker).size());
    if (content.empty())
        return syntaxError(SyntaxErrorCode::emptyRuleContent);
    if (marker == CosmeticRuleMarker::html || marker == CosmeticRuleMarker::htmlException)
        return syntaxError(SyntaxErrorCode::unsupportedRuleType);

    auto rule = std::make_shared<CosmeticRule>(ruleText);
    rule->content = content;

    using M = CosmeticRuleMarker;
    switch (marker) {
    case M::elementHiding:
    case M::elementHidingException:
    case M::elementHidingExtCSS:
    case M::elementHidingExtCSSException:
        rule->isElemhide = true;
        break;
    case M::css:
    case M::cssException:
    case M::cssExtCSS:
    case M::cssExtCSSException:
        rule->isInjectCss = true;
        break;
    case M::js:
    case M::jsException:
        rule->isScript = true;
        if (content.starts_with(kScriptletPrefix)) {
            rule->isScriptlet = true;
            auto call = ScriptletParser::parse(content);
            if (!call)
                return std::unexpected(std::move(call.error()));
            rule->scriptlet = std::move(call->name);
            rule->scriptletParam = std::move(call->json);
        }
        break;
    case M::html:
    case M::htmlException:
        break;
    }

    // A marker at position 0 means no domain part, and "*" is treated the same way. The check also
    // guarantees parseCosmeticDomains a non-empty text, whose first byte it reads.
    if (match->position > 0) {
        std::string_view domainPart = ruleText.substr(0, match->position);
        if (domainPart != "*") {
            if (auto parsed = rule->parseCosmeticDomains(domainPart); !parsed)
                return std::unexpected(std::move(parsed.error()));
        }
    }

    rule->isWhiteList = isExceptionMarker(marker);

    // A marker containing "?" declares extended CSS outright; for the others the content decides,
    // which makes the result depend on the Safari version.
    switch (marker) {
    case M::elementHidingExtCSS:
    case M::elementHidingExtCSSException:
    case M::cssExtCSS:
    case M::cssExtCSSException:
        rule->isExtendedCss = true;
        break;
    default:
        rule->isExtendedCss = isExtendedCssContent(content, version);
        break;
    }

    // CSS may not leave its rule nor load anything ("url(" in any case among
    // what an injection may not hold).
    if (rule->isInjectCss) {
        if (std::optional<SyntaxErrorCode> unsafe = CheckedCss::injection(content))
            return syntaxError(*unsafe);
    } else if (rule->isElemhide) {
        if (std::optional<SyntaxErrorCode> unsafe = CheckedCss::selector(content))
            return syntaxError(*unsafe);
    }

    return rule;
}

ParseResult<void> CosmeticRule::applyModifier(std::string_view name, std::string_view value)
{
    if (name == "domain" || name == "from") {
        if (value.empty())
            return syntaxError(SyntaxErrorCode::emptyCosmeticDomainModifier);
        // Domains inside a modifier are separated by '|', because ',' already separates the
        // modifiers themselves. The list in front of the marker uses ','.
        return parseDomains(value, '|');
    }
    if (name == "path") {
        if (value.empty())
            return syntaxError(SyntaxErrorCode::emptyPathModifier);
        pathModifier = std::string(value);
        // A value between slashes is already a regular expression and only loses the slashes:
        // "/page\d/" becomes "page\d". The size check stops a lone "/" from serving as both
        // slashes, so it is converted like any other plain path.
        if (value.size() >= 2 && value.front() == '/' && value.back() == '/') {
            pathRegExpSource = std::string(value.substr(1, value.size() - 2));
        } else {
            auto regex = SimpleRegex::createRegexText(value);
            if (!regex)
                return std::unexpected(std::move(regex.error()));
            pathRegExpSource = std::move(*regex);
        }
        // Reached with an empty source by "//", for example, which has nothing between its
        // slashes.
        if (pathRegExpSource->empty())
            return syntaxError(SyntaxErrorCode::emptyPathRegex);
        return {};
    }
    return syntaxError(SyntaxErrorCode::unsupportedCosmeticModifier, std::string(name));
}

// Expects text starting with '[', as parseCosmeticDomains ensures. Returns what follows the
// closing bracket, or nullopt if the text ends there. The result is a view into `text`, so it is
// valid only as long as that is.
ParseResult<std::optional<std::string_view>> CosmeticRule::parseModifiers(std::string_view text)
{
    // Searching from the end lets a value contain brackets: in "[$path=/a[0-9]/]example.org" the
    // block closes at 15, leaving "path=/a[0-9]/" as the modifier and "example.org" as the rest.
    std::size_t close = text.rfind(']');
    if (text.size() < 3 || text[1] != '$' || close == std::string_view::npos)
        return syntaxError(SyntaxErrorCode::invalidCosmeticModifier);

    // With '[' at 0 and '$' at 1, `close` is at least 2, so `close - 2` cannot wrap.
    for (const std::string& modifier : splitWithEscape(text.substr(2, close - 2), ',', '\\')) {
        std::string_view piece = modifier;
        // Only the first '=' splits, so a value may contain more of them. Without one, the whole
        // piece is the name and the value is empty, which applyModifier refuses for the names it
        // knows.
        std::size_t equals = piece.find('=');
        std::string_view name = piece.substr(0, equals);
        std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
        if (auto applied = applyModifier(name, value); !applied)
            return std::unexpected(std::move(applied.error()));
    }

    if (close + 1 == text.size())
        return std::optional<std::string_view>();
    return std::optional<std::string_view>(text.substr(close + 1));
}

ParseResult<void> CosmeticRule::parseCosmeticDomains(std::string_view text)
{
    if (text.front() != '[')
        return parseDomains(text, ',');
    auto rest = parseModifiers(text);
    if (!rest)
        return std::unexpected(std::move(rest.error()));
    // Modifiers may stand alone, with no domain list between the bracket and the marker.
    if (*rest && !(*rest)->empty())
        return parseDomains(**rest, ',');
    return {};
}

} // namespace velmora
