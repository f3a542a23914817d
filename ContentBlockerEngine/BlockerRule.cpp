/*
 * Derives the shortcut of a url-filter and moves rules between their JSON forms and BlockerRule
 * values. A filter enclosed in slashes has its expression constructs cut out by an ordered table
 * of replacements before it is split; other filters are split as they stand. Either way the
 * longest piece is lower-cased, and refused when it has under two scalars. Parsing is left to the
 * entry and stored-rule readers, with a check here that no text follows the value, while writing
 * goes member by member in a fixed order.
 */
#include "ContentBlockerEngine/BlockerRule.h"

#include "ContentBlockerEngine/Characters.h"
#include "ContentBlockerEngine/EntryReader.h"
#include "ContentBlockerEngine/StoredEngineReader.h"
#include "Text/JsonText.h"
#include "Text/Text.h"

#include <algorithm>
#include <array>
#include <re2/re2.h>

namespace velmora {

using namespace std::string_view_literals;

namespace {

// The longest piece of `text` between separators, measured in Unicode
// scalars; the first of equally long pieces wins.
template <typename IsSeparator>
std::string_view longestPiece(std::string_view text, IsSeparator isSeparator)
{
    std::string_view best;
    std::size_t bestLength = 0;
    std::size_t start = 0;
    // Runs one step past the last byte, so that the end of the text closes the final piece just as
    // a separator would.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isSeparator(text[i]))
            continue;
        std::string_view piece = text.substr(start, i - start);
        std::size_t length = text::scalarCount(piece);
        if (length > bestLength) {
            best = piece;
            bestLength = length;
        }
        start = i + 1;
    }
    return best;
}

std::optional<std::string> lowerCasedUnlessEmpty(std::string_view piece)
{
    if (piece.empty())
        return std::nullopt;
    return text::toLower(piece);
}

bool isPlainSeparator(char c)
{
    return c == '*' || c == '^' || c == '|';
}

// The converter's start of a host name, any number of labels deep: its "*"
// repeats a group and stands for no text, so it is no separator, and the
// piece it starts keeps the expression syntax that tells it apart from
// address text (see NetworkEngine).
constexpr std::string_view kHostStart = R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*)";

// All separators are ASCII, so a byte test is a scalar test.
std::optional<std::string> plainShortcut(std::string_view filter)
{
    if (!filter.starts_with(kHostStart))
        return lowerCasedUnlessEmpty(longestPiece(filter, isPlainSeparator));
    std::string_view rest = filter.substr(kHostStart.size());
    // find_first_of gives npos when no separator follows; min turns that into the end of the rest.
    const std::size_t firstEnd = std::min(rest.find_first_of("*^|"), rest.size());
    std::string first(kHostStart.substr(1));
    first.append(rest.substr(0, firstEnd));
    std::string_view later = firstEnd < rest.size() ? longestPiece(rest.substr(firstEnd + 1), isPlainSeparator) : std::string_view {};
    // A tie goes to the earlier piece, as in longestPiece. The host start has 28 scalars after its
    // "^", so with `ad\.cc\/` the first piece has 36: a later piece of 39 wins, one of 36 does
    // not.
    if (text::scalarCount(later) > text::scalarCount(first))
        return lowerCasedUnlessEmpty(later);
    return text::toLower(first);
}

// The constructs that a regular-expression literal may hide its literal text
// behind, removed in this order (case-insensitively): groups, classes and
// counted repetitions (each from its first opening to its last closing
// bracket, with the character before it), letter escapes with the character
// before them, and any other escape.
struct Simplification {
    const char* pattern;
    const char* replacement;
};

// The order matters: the last entry turns an escape into ".", so letter escapes such as `\d` have
// to be tried before it or they would read as a literal dot. RE2 gives "$" no meaning in a
// replacement, so "$$$" goes in as it stands.
constexpr std::array<Simplification, 5> kSimplifications { {
    { R"([^\\]\(.*[^\\]\))", "$$$" },
    { R"([^\\]\[.*[^\\]\])", "$$$" },
    { R"([^\\]\{.*[^\\]\})", "$$$" },
    { R"([^\\]\\[a-zA-Z])", "$$$" },
    { R"(\\.)", "." },
} };

// Compiled once, on the first call, and shared by later calls: C++ guards the initialisation of a
// local static against concurrent callers. The array holds pointers because RE2 objects cannot be
// copied.
const std::array<std::unique_ptr<RE2>, kSimplifications.size()>& simplificationExpressions()
{
    static const auto expressions = [] {
        RE2::Options options;
        options.set_case_sensitive(false);
        options.set_log_errors(false);
        std::array<std::unique_ptr<RE2>, kSimplifications.size()> compiled;
        for (std::size_t i = 0; i < kSimplifications.size(); ++i)
            compiled[i] = std::make_unique<RE2>(kSimplifications[i].pattern, options);
        return compiled;
    }();
    return expressions;
}

// "$" is listed so that each "$$$" left by a simplification cuts the text. "." is not, so
// "ads.example.com" stays one piece.
bool isRegexShortcutSeparator(char c)
{
    switch (c) {
    case '*': case '^': case '|': case '+': case '?': case '$':
    case '[': case ']': case '(': case ')': case '{': case '}':
        return true;
    default:
        return false;
    }
}

std::optional<std::string> regexShortcut(std::string_view filter)
{
    // Without the enclosing slashes (the first and last user-perceived characters).
    std::size_t begin = engine::firstCharacterEnd(filter);
    // For "/" alone this is 0 and `begin` is 1; for "//" both are 1. The body is then empty, and
    // no shortcut comes of it.
    std::size_t end = text::lastCharacterStart(filter);
    std::string_view body = end > begin ? filter.substr(begin, end - begin) : std::string_view {};
    // Has to look at the body before it is simplified, since replacing the groups could remove
    // these marks.
    if (body.find("(?"sv) != std::string_view::npos || body.find("(!?"sv) != std::string_view::npos)
        return std::nullopt;

    // The leading "$$$" gives a construct at the very start a character before it.
    std::string simplified = "$$$";
    simplified.append(body);
    const auto& expressions = simplificationExpressions();
    // `banner\d+\.js` starts as `$$$banner\d+\.js`, becomes `$$$banne$$$+\.js` and then
    // `$$$banne$$$+.js`; its longest piece is "banne".
    for (std::size_t i = 0; i < kSimplifications.size(); ++i)
        RE2::GlobalReplace(&simplified, *expressions[i], kSimplifications[i].replacement);
    return lowerCasedUnlessEmpty(longestPiece(simplified, isRegexShortcutSeparator));
}

// `key` is written unescaped, so it must hold nothing that JSON escapes. `first` is shared with
// appendListMember for the whole object, so whichever writes first clears it.
void appendTextMember(std::string& out, bool& first, std::string_view key, std::string_view value)
{
    if (!first)
        out.push_back(',');
    first = false;
    out.push_back('"');
    out.append(key);
    out.append("\":\"");
    json::appendEscaped(out, value);
    out.push_back('"');
}

void appendListMember(std::string& out, bool& first, std::string_view key, const std::vector<std::string>& values)
{
    if (!first)
        out.push_back(',');
    first = false;
    out.push_back('"');
    out.append(key);
    out.append("\":[");
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        out.push_back('"');
        json::appendEscaped(out, values[i]);
        out.push_back('"');
    }
    out.push_back(']');
}

} // namespace

std::optional<std::string> shortcutForUrlFilter(const std::optional<std::string>& urlFilter)
{
    // Without this test "^[htpsw]+://" would yield the piece "[htpsw]+://".
    if (!urlFilter || urlFilter->empty() || *urlFilter == ".*"sv || *urlFilter == "^[htpsw]+://"sv)
        return std::nullopt;
    const std::string& filter = *urlFilter;
    std::optional<std::string> shortcut = filter.starts_with('/') && filter.ends_with('/') ? regexShortcut(filter) : plainShortcut(filter);
    if (!shortcut || text::scalarCount(*shortcut) < 2)
        return std::nullopt;
    return shortcut;
}

std::expected<BlockerRule, JsonReaderError> BlockerRule::fromEntry(std::string_view json, std::string_view path)
{
    engine::JsonCursor cursor(json);
    BlockerRule rule;
    // Text left after the entry goes to syntaxError, which has to return false for this branch to
    // hand back the cursor's error.
    if (!engine::readEntry(cursor, path, rule) || (!cursor.atEnd() && !cursor.syntaxError("the end of the text")))
        return std::unexpected(cursor.error());
    return rule;
}

std::expected<BlockerRule, JsonReaderError> BlockerRule::fromStored(std::string_view json, std::string_view path)
{
    engine::JsonCursor cursor(json);
    BlockerRule rule;
    if (!engine::readStoredRule(cursor, path, engine::kNoIndex, rule) || (!cursor.atEnd() && !cursor.syntaxError("the end of the text")))
        return std::unexpected(cursor.error());
    return rule;
}

void BlockerRule::appendJson(std::string& out) const
{
    bool first = true;
    out.push_back('{');
    if (ifDomain)
        appendListMember(out, first, "ifDomain", *ifDomain);
    if (urlFilter)
        appendTextMember(out, first, "urlFilter", *urlFilter);
    if (unlessDomain)
        appendListMember(out, first, "unlessDomain", *unlessDomain);
    if (shortcut)
        appendTextMember(out, first, "shortcut", *shortcut);
    appendTextMember(out, first, "type", type);
    if (css)
        appendTextMember(out, first, "css", *css);
    if (script)
        appendTextMember(out, first, "script", *script);
    if (scriptlet)
        appendTextMember(out, first, "scriptlet", *scriptlet);
    if (scriptletParam)
        appendTextMember(out, first, "scriptletParam", *scriptletParam);
    if (resourceType)
        appendListMember(out, first, "resourceType", *resourceType);
    out.push_back('}');
}

// The match is exact and case-sensitive, so "Script" is ActionType::other.
ActionType actionTypeOf(std::string_view type)
{
    if (type == "scriptlet"sv)
        return ActionType::scriptlet;
    if (type == "ignore-previous-rules"sv)
        return ActionType::ignorePreviousRules;
    if (type == "css-extended"sv)
        return ActionType::cssExtended;
    if (type == "css-inject"sv)
        return ActionType::cssInject;
    if (type == "script"sv)
        return ActionType::script;
    return ActionType::other;
}

bool BlockerRule::coversPage() const
{
    // An empty list counts the same as an absent one.
    if (!resourceType || resourceType->empty())
        return true;
    return std::find(resourceType->begin(), resourceType->end(), "document"sv) != resourceType->end();
}

} // namespace velmora
