#include "Velmora/Platform/CompiledForm.h"

#include <nlohmann/json.hpp>

namespace velmora {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view separatorSuffix = R"(([\/:&\?].*)?$)"sv;
constexpr std::string_view separatorClass = R"([\/:&\?])"sv;
constexpr std::string_view schemeStart = R"(^[htpsw]+:\/\/)"sv;
// The subdomain group, in the forms the converter has written it.
constexpr std::string_view subdomainGroups[] = { R"(([a-z0-9-]+\.)?)"sv, R"(([a-z0-9-]+\.)*)"sv };

// Whether the text ends in a backslash that escapes what follows it.
bool endsInEscape(std::string_view text)
{
    std::size_t backslashes = 0;
    while (backslashes < text.size() && text[text.size() - 1 - backslashes] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// A host name written as an expression: letters, digits, '-', '_' and
// escaped dots, nothing that could match more than one text.
bool isLiteralHost(std::string_view text)
{
    if (text.empty())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            continue;
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '.') {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// Whether `prefix` (the filter without its separator suffix) starts at the
// scheme and ends at a host name.
bool endsAtHost(std::string_view prefix)
{
    if (!prefix.starts_with(schemeStart))
        return false;
    prefix.remove_prefix(schemeStart.size());
    for (std::string_view group : subdomainGroups) {
        if (prefix.starts_with(group)) {
            prefix.remove_prefix(group.size());
            break;
        }
    }
    return isLiteralHost(prefix);
}

bool isHidingAction(const nlohmann::json& entry)
{
    auto action = entry.find("action");
    if (action == entry.end() || !action->is_object())
        return false;
    auto type = action->find("type");
    return type != action->end() && type->is_string() && type->get_ref<const std::string&>() == "css-display-none";
}

} // namespace

std::vector<std::string> cheaperUrlFilters(std::string_view urlFilter)
{
    if (!urlFilter.ends_with(separatorSuffix))
        return {};
    std::string_view prefix = urlFilter.substr(0, urlFilter.size() - separatorSuffix.size());
    if (endsInEscape(prefix))
        return {};
    std::string withSeparator = std::string(prefix) + std::string(separatorClass);
    if (endsAtHost(prefix))
        return { std::move(withSeparator) };
    return { std::move(withSeparator), std::string(prefix) + "$" };
}

void rewriteForCompiling(nlohmann::json& entries)
{
    if (!entries.is_array())
        return;
    nlohmann::json rewritten = nlohmann::json::array();
    for (nlohmann::json& entry : entries) {
        const nlohmann::json* filter = nullptr;
        if (entry.is_object()) {
            auto trigger = entry.find("trigger");
            if (trigger != entry.end() && trigger->is_object()) {
                auto found = trigger->find("url-filter");
                if (found != trigger->end() && found->is_string())
                    filter = &*found;
                if (isHidingAction(entry) && !trigger->contains("resource-type"))
                    (*trigger)["resource-type"] = nlohmann::json::array({ "document" });
            }
        }
        std::vector<std::string> cheaper = filter ? cheaperUrlFilters(filter->get_ref<const std::string&>()) : std::vector<std::string> {};
        if (cheaper.empty()) {
            rewritten.push_back(std::move(entry));
            continue;
        }
        for (std::size_t i = 0; i + 1 < cheaper.size(); ++i) {
            nlohmann::json copy = entry;
            copy["trigger"]["url-filter"] = std::move(cheaper[i]);
            rewritten.push_back(std::move(copy));
        }
        entry["trigger"]["url-filter"] = std::move(cheaper.back());
        rewritten.push_back(std::move(entry));
    }
    entries = std::move(rewritten);
}

} // namespace velmora
