/*
 * Rewrites filter rules written in uBlock Origin and Adblock Plus forms into the rule texts this
 * program parses itself. A rule is first sorted by its cosmetic marker: one without a marker can
 * only be a network rule with denyallow, while the others are tried as scriptlet, snippet and
 * style, in that order. The helpers above the class methods cut a rule into views of its own text,
 * and strings are built only for the output. One rule can yield several texts, and a rule that no
 * form claims comes back unchanged. Nothing is kept between calls.
 */
#include "ContentBlockerConverter/ForeignSyntax/RuleConverter.h"

#include "ContentBlockerConverter/CosmeticRules/CosmeticRule.h"
#include "ContentBlockerConverter/ForeignSyntax/SyntaxScan.h"
#include "ContentBlockerConverter/NetworkRules/NetworkRuleParser.h"
#include "Text/Text.h"

#include <cstdint>

namespace velmora {
namespace {

// These two are cut out of the scriptlet masks by ScriptletTemplate, so their spelling has to
// match the masks exactly.
constexpr std::string_view kDomainsPlaceholder = "${domains}";
constexpr std::string_view kArgsPlaceholder = "${args}";
constexpr std::string_view kDenyallow = "denyallow=";

// Splits at every `separator`, keeping empty pieces ("a,,b" -> "a", "", "b").
std::vector<std::string_view> split(std::string_view text, std::string_view separator)
{
    // A text without the separator, even an empty one, gives one piece holding all of it. The
    // result is therefore never empty, and callers read a size of 1 as "separator not found".
    std::vector<std::string_view> pieces;
    pieces.reserve(8);
    std::size_t start = 0;
    for (std::size_t found = text.find(separator); found != std::string_view::npos; found = text.find(separator, start)) {
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

constexpr std::string_view kEscapedComma = "\\,";

// split(), but never at a separator whose comma is escaped ("\,").
std::vector<std::string_view> splitUnescaped(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t found = text.find(separator); found != std::string_view::npos; found = text.find(separator, found + 1)) {
        // An escaped separator stays inside the current piece: start does not move, and the search
        // goes on one byte further.
        if (found > 0 && text[found - 1] == '\\')
            continue;
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
        // The loop searches from found + 1, so this makes the next search begin exactly at start.
        // With "a,,b" the second comma is then seen and the empty piece between them is kept.
        found = start - 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// uBlock's quoted argument ('a, b' or "a, b") runs on to its closing quote,
// separators and all: the pieces split from it are one again. All pieces
// are views of one text, in order.
std::vector<std::string_view> joinQuotedArguments(std::vector<std::string_view> pieces)
{
    // Joined pieces are written back into the same vector. kept never passes i, so no piece is
    // overwritten before it has been read.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string_view piece = pieces[i];
        const char quote = piece.empty() ? '\0' : piece.front();
        // A piece that closes its own quote is left alone. The size check keeps a lone quote
        // character from counting as both the opening and the closing one.
        if ((quote == '\'' || quote == '"') && !(piece.size() >= 2 && piece.back() == quote)) {
            std::size_t last = i + 1;
            while (last < pieces.size() && !pieces[last].ends_with(quote))
                ++last;
            // For "'a, b'" split at ", " the pieces are "'a" and "b'"; the joined view runs from
            // the first byte of one to the last of the other, taking in the separator between
            // them. That works only on views of one buffer. Without a closing piece the opening
            // one stays as it is, and so do those after it.
            if (last < pieces.size()) {
                piece = std::string_view(piece.data(), static_cast<std::size_t>(pieces[last].data() + pieces[last].size() - piece.data()));
                i = last;
            }
        }
        pieces[kept++] = piece;
    }
    pieces.resize(kept);
    return pieces;
}

// Turns each "\," into a plain comma: "a\,b\,c" becomes "a,b,c". Other backslashes are copied
// unchanged.
std::string withCommasUnescaped(std::string_view piece)
{
    std::string out;
    out.reserve(piece.size());
    for (std::size_t at = piece.find(kEscapedComma); at != std::string_view::npos; at = piece.find(kEscapedComma)) {
        out.append(piece.substr(0, at)).push_back(',');
        piece.remove_prefix(at + kEscapedComma.size());
    }
    out.append(piece);
    return out;
}

// A scriptlet template cut at its placeholders once ("${domains}" first,
// then "${args}"), so that filling it is three appends and a placeholder-like
// text inside the domains is never filled in itself.
class ScriptletTemplate {
public:
    // The pattern must hold both placeholders, the domains one first, because the middle part's
    // length is the distance between them less the first one's length. The parts are views, so the
    // pattern has to outlive the template.
    constexpr explicit ScriptletTemplate(std::string_view pattern)
    {
        const std::size_t domains = pattern.find(kDomainsPlaceholder);
        const std::size_t args = pattern.find(kArgsPlaceholder);
        beforeDomains_ = pattern.substr(0, domains);
        beforeArgs_ = pattern.substr(domains + kDomainsPlaceholder.size(), args - domains - kDomainsPlaceholder.size());
        afterArgs_ = pattern.substr(args + kArgsPlaceholder.size());
    }

    std::string fill(std::string_view domains, std::string_view args) const
    {
        std::string out;
        out.reserve(beforeDomains_.size() + domains.size() + beforeArgs_.size() + args.size() + afterArgs_.size());
        out.append(beforeDomains_).append(domains).append(beforeArgs_).append(args).append(afterArgs_);
        return out;
    }

private:
    std::string_view beforeDomains_;
    std::string_view beforeArgs_;
    std::string_view afterArgs_;
};

// Cut at compile time, so no conversion has to search the masks again.
constexpr ScriptletTemplate kScriptletTemplate(RuleConverter::TARVOLD_SCRIPTLET_MASK);
constexpr ScriptletTemplate kScriptletExceptionTemplate(RuleConverter::TARVOLD_SCRIPTLET_EXCEPTION_MASK);

// Puts a backslash before each double quote: a"b becomes a\"b. Backslashes already in the text are
// not doubled.
void appendEscapingDoubleQuotes(std::string& out, std::string_view text)
{
    for (std::size_t quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"')) {
        out.append(text.substr(0, quote)).append("\\\"");
        text.remove_prefix(quote + 1);
    }
    out.append(text);
}

// Strips characters of the set from both ends, a whole code point at a time, so a multi-byte space
// is never cut in half. A negative result from the decoder ends the trimming on that side. If all
// of the text is in the set, the result is empty.
std::string_view trimCharacters(std::string_view text, const RuleConverter::Chars::Set& set)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        const std::int32_t c = text::decodeScalar(text, next);
        if (c < 0 || !set.contains(static_cast<char32_t>(c)))
            break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Never looking back past what the front left.
        std::size_t previous = end - begin;
        const std::int32_t c = text::decodeScalarBefore(text.substr(begin), previous);
        if (c < 0 || !set.contains(static_cast<char32_t>(c)))
            break;
        // previous counts from begin, since the decoder was given the text from there on; adding
        // begin makes it an offset into the whole text again.
        end = begin + previous;
    }
    return text.substr(begin, end - begin);
}

// Writes `value` quoted so that the scriptlet parser reads it back as it
// is. The parser keeps the backslash of an escaped quote, so a value holding
// double quotes goes in single quotes. One that holds both kinds, or ends
// with a backslash, has no such form: it goes in double quotes as ever
// (with its double quotes escaped where `escapeDoubleQuotes` says so).
void appendQuotedValue(std::string& out, std::string_view value, bool escapeDoubleQuotes)
{
    // With escaping on, a"b is written as 'a"b', while a"b'c holds both kinds of quote and is
    // written as "a\"b'c".
    if (value.find('"') != std::string_view::npos && value.find('\'') == std::string_view::npos && !value.ends_with('\\')) {
        out.push_back('\'');
        out.append(value);
        out.push_back('\'');
        return;
    }
    out.push_back('"');
    if (escapeDoubleQuotes)
        appendEscapingDoubleQuotes(out, value);
    else
        out.append(value);
    out.push_back('"');
}

// Takes off the quotes an argument came with before quoting it anew, so 'x' and "x" both end up as
// "x". Trimming removes repeated quotes and the spaces next to them too: ' x ' also gives "x". An
// argument shorter than two characters cannot hold a pair, so a lone quote is treated as a value.
void appendQuotedArgument(std::string& out, std::string_view argument)
{
    if (argument.size() < 2)
        appendQuotedValue(out, argument, true);
    else if (argument.front() == '\'' && argument.back() == '\'')
        appendQuotedValue(out, trimCharacters(argument, RuleConverter::Chars::whitespacesAndSingleQuote), true);
    else if (argument.front() == '"' && argument.back() == '"')
        appendQuotedValue(out, trimCharacters(argument, RuleConverter::Chars::whitespacesAndDoubleQuote), false);
    else
        appendQuotedValue(out, argument, false);
}

// Quotes every argument and joins them with ", "; the first one gets
// `namePrefix` ("ubo-" or "abp-") in front.
std::string joinArguments(const std::vector<std::string_view>& arguments, std::string_view namePrefix)
{
    std::size_t size = namePrefix.size();
    // Four more bytes per argument cover its two quotes and the ", " before the next one. Escapes
    // may still make the string grow.
    for (std::string_view argument : arguments)
        size += argument.size() + 4;
    std::string out;
    out.reserve(size);
    if (arguments.empty())
        return out;
    // The prefixed name is a temporary that lives until the end of this statement, long enough for
    // the view passed on.
    appendQuotedArgument(out, std::string(namePrefix).append(arguments.front()));
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        out.append(", ");
        appendQuotedArgument(out, arguments[i]);
    }
    return out;
}

bool isElementHidingMarker(CosmeticRuleMarker marker)
{
    return marker == CosmeticRuleMarker::elementHiding || marker == CosmeticRuleMarker::elementHidingException;
}

// "example.org##+js(name, arg)" or "#@#+js(...)", the uBlock Origin form.
bool isForeignScriptlet(std::string_view ruleText, const CosmeticMarkerMatch& match)
{
    if (!isElementHidingMarker(match.marker))
        return false;
    // Looks from the rule's own marker onwards, so similar text in the domains does not count.
    std::string_view fromMarker = ruleText.substr(match.position);
    if (!fromMarker.starts_with(RuleConverter::UBO_SCRIPTLET_MASK) && !fromMarker.starts_with(RuleConverter::UBO_SCRIPTLET_EXCEPTION_MASK))
        return false;
    return SyntaxScan::findScriptletMarker(fromMarker).has_value();
}

std::optional<std::string> convertScriptlet(std::string_view ruleText)
{
    auto marker = SyntaxScan::findScriptletMarker(ruleText);
    if (!marker)
        return std::nullopt;
    std::string_view domains = ruleText.substr(0, marker->position);
    // Only the marker's own bytes are searched, so an "@" among the domains or arguments does not
    // make the rule an exception.
    bool isException = ruleText.substr(marker->position, marker->length).find('@') != std::string_view::npos;

    // Arguments run from the first "(" to the last ")", so parentheses inside them are kept. Empty
    // ones, as in "+js()", give no result.
    std::size_t open = ruleText.find('(');
    std::size_t close = ruleText.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open + 1)
        return std::nullopt;
    std::string_view argumentText = ruleText.substr(open + 1, close - open - 1);

    // uBlock writes a comma inside an argument as "\,": no argument ends
    // there, and the argument holds the comma alone.
    if (argumentText.find(kEscapedComma) != std::string_view::npos) {
        // The separator ", " is tried first, and a bare "," only when that finds nothing: "name,
        // a,b" has two arguments, the second being "a,b", while "name,a,b" has three.
        auto pieces = splitUnescaped(argumentText, ", ");
        if (pieces.size() == 1)
            pieces = splitUnescaped(argumentText, ",");
        // Quoted pieces have to be joined before the commas are unescaped: joining needs views of
        // one text, and unescaping moves every piece into a string of its own.
        pieces = joinQuotedArguments(std::move(pieces));
        std::vector<std::string> unescaped;
        unescaped.reserve(pieces.size());
        for (std::string_view piece : pieces)
            unescaped.push_back(withCommasUnescaped(piece));
        // These views point into the strings of unescaped, which must stay alive and unchanged
        // until the template is filled.
        const std::vector<std::string_view> arguments(unescaped.begin(), unescaped.end());
        return (isException ? kScriptletExceptionTemplate : kScriptletTemplate).fill(domains, joinArguments(arguments, "ubo-"));
    }
    auto arguments = split(argumentText, ", ");
    if (arguments.size() == 1)
        arguments = split(argumentText, ",");
    arguments = joinQuotedArguments(std::move(arguments));

    return (isException ? kScriptletExceptionTemplate : kScriptletTemplate).fill(domains, joinArguments(arguments, "ubo-"));
}

// "#$#name arg; name arg", the Adblock Plus snippet form, as opposed to a
// real CSS injection such as "#$#.ad { display: none }".
bool isSnippet(std::string_view ruleText, const CosmeticMarkerMatch& match)
{
    if (match.marker != CosmeticRuleMarker::css && match.marker != CosmeticRuleMarker::cssException)
        return false;
    return !SyntaxScan::isCssInjectionShape(ruleText.substr(match.position));
}

RuleConverter::Texts convertSnippets(std::string_view ruleText, const CosmeticMarkerMatch& match)
{
    const ScriptletTemplate& pattern = match.marker == CosmeticRuleMarker::cssException ? kScriptletExceptionTemplate : kScriptletTemplate;
    std::string_view domains = ruleText.substr(0, match.position);
    std::string_view snippets = ruleText.substr(match.position + markerText(match.marker).size());

    RuleConverter::Texts texts;
    // Every snippet becomes a rule of its own with the same domains, so "a x; b y" after the
    // marker gives two texts. Each one's first token gets the "abp-" prefix.
    for (std::string_view snippet : split(snippets, "; "))
        texts.emplace_back(pattern.fill(domains, joinArguments(SyntaxScan::snippetTokens(snippet), "abp-")));
    return texts;
}

// "example.org##.ad:style(color: red)" -> "example.org#$#.ad { color: red }".
std::optional<std::string> convertStyle(std::string_view ruleText, const CosmeticMarkerMatch& match)
{
    if (ruleText.find(RuleConverter::UBO_CSS_STYLE_MASK) == std::string_view::npos)
        return std::nullopt;

    // Only the rule's own marker becomes the CSS-injection marker; the same
    // bytes inside the selector (an attribute value, say) stay as written.
    std::string_view marker = markerText(match.marker);
    // Picks the CSS-injection marker paired with the rule's hiding marker, which keeps an
    // exception an exception.
    std::string_view injection;
    for (const auto& [hiding, css] : RuleConverter::stylePairs) {
        if (hiding == marker)
            injection = css;
    }
    std::string_view selectorAndStyle = ruleText.substr(match.position + marker.size());

    std::string out;
    out.reserve(ruleText.size() + 8);
    out.append(ruleText.substr(0, match.position)).append(injection);
    std::size_t start = 0;
    for (std::size_t found = selectorAndStyle.find(RuleConverter::UBO_CSS_STYLE_MASK); found != std::string_view::npos;
         found = selectorAndStyle.find(RuleConverter::UBO_CSS_STYLE_MASK, start)) {
        // Each style mask is replaced by an opening brace: ".ad:style(color: red)" becomes ".ad {
        // color: red)" here, and the last ")" is exchanged for " }" below.
        out.append(selectorAndStyle.substr(start, found - start)).append(" { ");
        start = found + RuleConverter::UBO_CSS_STYLE_MASK.size();
    }
    out.append(selectorAndStyle.substr(start));

    // Drop the closing parenthesis: the last user-perceived character.
    out.resize(text::lastCharacterStart(out));
    out.append(" }");
    return out;
}

// "*$script,domain=example.org,denyallow=cdn.example.net" blocks scripts on
// example.org except those from cdn.example.net: the rule without the
// denyallow option, plus an exception (or, for an exception rule, an
// important blocking rule) per denyallow domain.
std::optional<RuleConverter::Texts> convertDenyallow(std::string_view ruleText)
{
    // A cheap search that spares rules without the option the full parse.
    if (ruleText.find(kDenyallow) == std::string_view::npos)
        return std::nullopt;
    auto parts = NetworkRuleParser::parseRuleText(ruleText);
    if (!parts)
        return std::nullopt;
    std::string_view pattern = parts->pattern;
    if (pattern.starts_with('|') || !parts->options || parts->options->find("domain=") == std::string_view::npos)
        return std::nullopt;

    // The leading slash is taken off because the exceptions below add their own. A pattern that is
    // empty or "*" after that covers any path and needs no path in the exceptions.
    std::string_view pathPattern = pattern.starts_with('/') ? pattern.substr(1) : pattern;
    bool isGeneric = pathPattern.empty() || pathPattern == "*";

    auto options = split(*parts->options, ",");
    std::string_view denyallowOption;
    bool found = false;
    for (std::string_view option : options) {
        if (option.find(kDenyallow) != std::string_view::npos) {
            denyallowOption = option;
            found = true;
            break;
        }
    }
    if (!found)
        return std::nullopt;

    std::string domainList;
    std::size_t start = 0;
    for (std::size_t at = denyallowOption.find(kDenyallow); at != std::string_view::npos; at = denyallowOption.find(kDenyallow, start)) {
        domainList.append(denyallowOption.substr(start, at - start));
        start = at + kDenyallow.size();
    }
    domainList.append(denyallowOption.substr(start));

    auto domains = split(domainList, "|");
    for (std::string_view domain : domains) {
        // An empty entry would become a "||" exception for every address.
        if (domain.empty() || domain.starts_with('~') || domain.find('*') != std::string_view::npos)
            return std::nullopt;
    }

    std::string remaining;
    bool first = true;
    for (std::string_view option : options) {
        // Compared by text, so an exact repeat of the denyallow option is dropped along with it.
        if (option == denyallowOption)
            continue;
        if (!first)
            remaining.push_back(',');
        remaining.append(option);
        first = false;
    }

    const bool isException = parts->whitelist;
    // The added rules do the opposite of the original one: a blocking rule gets "@@||" exceptions,
    // and an exception gets blocking rules, which need "important" to win over it.
    const std::string_view prefix = isException ? "||" : "@@||";
    const std::string_view suffix = isException ? ",important" : "";

    RuleConverter::Texts texts;
    texts.reserve(1 + domains.size() * (isGeneric ? 1 : 2));
    // The pattern carries no "@@", as the parser reports that in whitelist, so it is put back
    // here.
    std::string self = isException ? "@@" : "";
    self.append(pattern).append("$").append(remaining);
    texts.emplace_back(std::move(self));

    auto add = [&](std::string_view domain, std::string_view path) {
        std::string text(prefix);
        text.append(domain).append(path).append("$").append(remaining).append(suffix);
        texts.emplace_back(std::move(text));
    };
    for (std::string_view domain : domains) {
        if (isGeneric) {
            add(domain, "");
        } else {
            add(domain, std::string("/").append(pathPattern));
            add(domain, std::string("/*/").append(pathPattern));
        }
    }
    return texts;
}

} // namespace

// Each set is one quote character plus the whitespace, without newlines; trimCharacters asks it
// about every code point at the ends.
bool RuleConverter::Chars::Set::contains(char32_t codePoint) const
{
    return codePoint == quote || text::isWhitespaceExceptNewline(codePoint);
}

const RuleConverter& RuleConverter::shared()
{
    static const RuleConverter converter;
    return converter;
}

// The result holds at least the rule itself: when rewrite returns nullopt, as it does for an empty
// rule, the text is handed back as it came.
RuleConverter::Texts RuleConverter::convertRuleText(std::string_view ruleText) const
{
    if (auto texts = rewrite(ruleText))
        return std::move(*texts);
    return Texts { std::string(ruleText) };
}

std::optional<RuleConverter::Texts> RuleConverter::rewrite(std::string_view ruleText) const
{
    if (ruleText.empty())
        return std::nullopt;

    auto match = findCosmeticRuleMarker(ruleText);
    if (!match)
        return convertDenyallow(ruleText);

    // Scriptlets share their markers with element hiding, so they are tested before convertStyle,
    // which would otherwise rewrite one with a style mask in its arguments. A failed conversion is
    // returned as an element without text, not as nullopt, so convertRuleText does not pass the
    // rule on unchanged.
    if (isForeignScriptlet(ruleText, *match))
        return Texts { convertScriptlet(ruleText) };
    if (isSnippet(ruleText, *match))
        return convertSnippets(ruleText, *match);
    if (isElementHidingMarker(match->marker)) {
        if (auto style = convertStyle(ruleText, *match))
            return Texts { std::move(*style) };
    }
    return std::nullopt;
}

// Gives other code the same quoting the converted scriptlets get, without a name prefix.
std::string RuleConverter::quoteArgument(std::string_view argument)
{
    std::string out;
    out.reserve(argument.size() + 4);
    appendQuotedArgument(out, argument);
    return out;
}

} // namespace velmora
