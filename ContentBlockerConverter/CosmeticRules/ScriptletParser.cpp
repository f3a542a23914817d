/*
 * Turns the text of a scriptlet call into its name and a JSON description. parse() strips the
 * call's wrapping, lets argumentViews() split the quoted arguments, then writes the first as the
 * name and the rest as "args". parseArguments() offers the same splitting to other callers. The
 * splitter returns views into the caller's text, and both public functions copy them into strings
 * before returning.
 */
#include "ContentBlockerConverter/CosmeticRules/ScriptletParser.h"

#include "Text/JsonText.h"

namespace velmora::ScriptletParser {

namespace {

constexpr std::string_view kScriptletPrefix = "//scriptlet(";

// parseArguments() as views of `text`.
ParseResult<std::vector<std::string_view>> argumentViews(std::string_view text, char separator)
{
    std::vector<std::string_view> arguments;
    bool insideQuote = false;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (insideQuote) {
            // To the next quote of the kind that opened the argument.
            i = text.find(quote, i);
            // Leaving the loop drops the open argument; going on would wrap `i` from npos to 0 and
            // read the text again.
            if (i == std::string_view::npos)
                break;
            // `i - 1` is at least the opening quote's index, so '' closes at once and gives an
            // empty argument.
            if (text[i - 1] != '\\') {
                arguments.push_back(text.substr(start, i - start));
                insideQuote = false;
            }
            continue;
        }
        const char c = text[i];
        if (c == '\'' || c == '"') {
            insideQuote = true;
            quote = c;
            start = i + 1;
        } else if (c != separator && c != ' ') {
            return syntaxError(SyntaxErrorCode::invalidScriptletArguments);
        }
    }
    return arguments;
}

} // namespace

ParseResult<ScriptletCall> parse(std::string_view data)
{
    if (!data.starts_with(kScriptletPrefix))
        return syntaxError(SyntaxErrorCode::invalidScriptlet);

    // Everything between the opening parenthesis and the last byte.
    std::string_view argumentText = data.substr(kScriptletPrefix.size());
    // The text may end right after "(", and remove_suffix(1) on an empty view is undefined.
    if (!argumentText.empty())
        argumentText.remove_suffix(1);

    auto arguments = argumentViews(argumentText, ',');
    if (!arguments)
        return std::unexpected(std::move(arguments.error()));
    if (arguments->empty())
        return syntaxError(SyntaxErrorCode::invalidScriptletParams);

    ScriptletCall call;
    call.name = arguments->front();

    // Room for the fixed JSON text, plus two quotes and a comma per argument. For set-constant
    // with "ads" and "true" that is 12 + 22 + 6 + 7 = 47 bytes, and 45 are written. Escapes may
    // still make the string grow.
    std::size_t estimate = call.name.size() + 22;
    for (std::size_t i = 1; i < arguments->size(); ++i)
        estimate += (*arguments)[i].size() + 3;
    call.json.reserve(estimate);
    call.json.append(R"({"name":")");
    json::appendEscaped(call.json, call.name);
    call.json.append(R"(","args":[)");
    for (std::size_t i = 1; i < arguments->size(); ++i) {
        if (i > 1)
            call.json.push_back(',');
        call.json.push_back('"');
        json::appendEscaped(call.json, (*arguments)[i]);
        call.json.push_back('"');
    }
    call.json.append("]}");
    return call;
}

ParseResult<std::vector<std::string>> parseArguments(std::string_view text, char separator)
{
    auto views = argumentViews(text, separator);
    if (!views)
        return std::unexpected(std::move(views.error()));
    return std::vector<std::string>(views->begin(), views->end());
}

} // namespace velmora::ScriptletParser
