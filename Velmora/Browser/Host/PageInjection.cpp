/*
 * Turns the engine's JSON answer for a page into the style sheet, scripts and scriptlet calls the
 * browser applies. An address is parsed and checked against the allowed hosts before the engine is
 * asked, and the answer then goes through fromBlockerData. A malformed list fails the whole
 * answer, while a scriptlet that cannot be read is only counted. The calls are later written as
 * JSON and joined to the library source to form one script.
 */
#include "Velmora/Browser/Host/PageInjection.h"

#include "ContentBlockerEngine/ContentBlockerEngine.h"
#include "Velmora/Browser/Host/ScriptletNames.h"
#include "Velmora/Platform/AllowList.h"

#include <nlohmann/json.hpp>

namespace velmora::browser {
namespace {

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty text is found at every position and the loop
// would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A missing key, a value that is not an array and a single item that is not a string each fail the
// whole list; an empty array is fine and gives an empty list.
std::expected<std::vector<std::string>, std::string> textList(const nlohmann::json& object, const char* key)
{
    auto member = object.find(key);
    if (member == object.end() || !member->is_array())
        return std::unexpected(std::string("\"") + key + "\" is not a list");
    std::vector<std::string> texts;
    for (const nlohmann::json& item : *member) {
        if (!item.is_string())
            return std::unexpected(std::string("\"") + key + "\" holds a value that is not a text");
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

// {"name":"ubo-set","args":["a","b"]}, as the converter writes it.
std::optional<ScriptletCall> readCall(std::string_view param)
{
    // With exceptions off, text that does not parse gives a discarded value, which is not an
    // object and so ends in the same check.
    nlohmann::json call = nlohmann::json::parse(param, nullptr, false);
    if (!call.is_object())
        return std::nullopt;
    auto name = call.find("name");
    auto args = call.find("args");
    if (name == call.end() || !name->is_string())
        return std::nullopt;
    std::optional<std::string_view> canonical = canonicalScriptletName(name->get<std::string>());
    if (!canonical)
        return std::nullopt;
    ScriptletCall result { std::string(*canonical), {} };
    // Missing or malformed "args" leave the call without arguments. Items that are not strings are
    // kept as their JSON text, so 5 becomes "5" and true becomes "true".
    if (args != call.end() && args->is_array())
        for (const nlohmann::json& arg : *args)
            result.args.push_back(arg.is_string() ? arg.get<std::string>() : arg.dump());
    return result;
}

} // namespace

bool isProceduralSelector(std::string_view selector)
{
    // These are plain substring tests. ":contains(" does not occur in ":-abp-contains(", where a
    // hyphen precedes the word, so both are listed. ":has(" is absent, which keeps such selectors
    // in the style sheet.
    constexpr std::string_view steps[] = { ":has-text(", ":-abp-contains(", ":contains(", ":upward(", ":matches-css(", ":remove(" };
    for (std::string_view step : steps)
        if (selector.find(step) != std::string_view::npos)
            return true;
    return false;
}

// For example, ".a:-abp-has(.b)" becomes ".a:has(.b) { display: none !important; }".
std::string extendedCssRule(std::string_view selector)
{
    std::string text(selector);
    replaceAll(text, ":-abp-has(", ":has(");
    return text + " { display: none !important; }";
}

std::expected<PageInjection, std::string> PageInjection::fromBlockerData(std::string_view json)
{
    nlohmann::json answer = nlohmann::json::parse(json, nullptr, false);
    if (!answer.is_object())
        return std::unexpected(std::string("the engine's answer is not a JSON object"));
    auto scripts = textList(answer, "scripts");
    auto cssExtended = textList(answer, "cssExtended");
    auto cssInject = textList(answer, "cssInject");
    auto scriptlets = textList(answer, "scriptlets");
    for (auto* list : { &scripts, &cssExtended, &cssInject, &scriptlets })
        if (!*list)
            return std::unexpected(list->error());

    PageInjection injection;
    for (const std::string& css : *cssInject)
        injection.styleSheet.append(css).push_back('\n');
    // Gathers all procedural selectors of the page into one call, added after the page's own
    // scriptlets and only if there is at least one; a call without selectors would make `empty`
    // false for nothing.
    ScriptletCall procedural { "hide-procedural", {} };
    for (const std::string& selector : *cssExtended) {
        if (isProceduralSelector(selector))
            procedural.args.push_back(selector);
        else
            injection.styleSheet.append(extendedCssRule(selector)).push_back('\n');
    }
    injection.scripts = std::move(*scripts);
    for (const std::string& param : *scriptlets) {
        if (std::optional<ScriptletCall> call = readCall(param))
            injection.scriptlets.push_back(std::move(*call));
        else
            ++injection.unknownScriptlets;
    }
    if (!procedural.args.empty())
        injection.scriptlets.push_back(std::move(procedural));
    return injection;
}

PageInjection PageInjection::forAddress(const ContentBlockerEngine& engine, std::string_view address,
    const std::vector<std::string>& allowedHosts)
{
    std::optional<Url> url = Url::parse(address);
    if (!url || (url->host() && AllowList::matches(allowedHosts, *url->host())))
        return {};
    // An answer that cannot be read gives an empty injection, and the reason is dropped here.
    auto injection = fromBlockerData(*engine.answer(*url));
    return injection ? std::move(*injection) : PageInjection {};
}

std::string scriptletCallsJson(std::span<const ScriptletCall> calls)
{
    // Starts as an array so that no calls give "[]" and not "null". One call gives, for instance,
    // [["set-constant",["ads","false"]]].
    nlohmann::json list = nlohmann::json::array();
    for (const ScriptletCall& call : calls)
        list.push_back({ call.name, call.args });
    // Invalid UTF-8 in an argument is replaced rather than thrown.
    return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string renderScriptletScript(std::string_view librarySource, std::span<const ScriptletCall> calls)
{
    std::string_view source = librarySource;
    // A source ending in ";\n" would otherwise finish the statement before the "(" that calls it,
    // and the function would not run.
    while (!source.empty() && (source.back() == '\n' || source.back() == ' ' || source.back() == ';'))
        source.remove_suffix(1);
    return std::string(source) + "(" + scriptletCallsJson(calls) + ");\n";
}

} // namespace velmora::browser
