#include "Velmora/Platform/BlockerMerge.h"

#include "Velmora/Platform/CompiledForm.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <string_view>

namespace velmora {
namespace {

// The source's entries, or nothing (with the reason) when it is not a JSON
// array.
std::optional<nlohmann::json> readEntries(const RuleSource& source, std::string& problem)
{
    nlohmann::json entries;
    if (source.file.empty()) {
        entries = nlohmann::json::parse(source.entries, nullptr, false);
    } else {
        std::ifstream in(source.file, std::ios::binary);
        if (!in) {
            problem = "the rules of " + source.title + " (" + source.file.string() + ") cannot be read";
            return std::nullopt;
        }
        entries = nlohmann::json::parse(in, nullptr, false);
    }
    if (!entries.is_array()) {
        problem = "the rules of " + source.title + " are not a JSON array of entries";
        return std::nullopt;
    }
    rewriteForCompiling(entries);
    return entries;
}

// Each part is held as its entries' text, so that a list's JSON goes once
// it is read.
struct Part {
    std::string json; // entries joined by ','
    std::size_t entries = 0;

    void append(const nlohmann::json& entry)
    {
        if (entries > 0)
            json += ',';
        json += entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        ++entries;
    }
};

// The parts of one list's rules file, in the order the blocker takes them. The
// converter starts a file with its generic hiding and the exceptions that
// lift it on sites ($generichide), then its own sites' hiding and its
// exceptions to all hiding ($elemhide), then blocking. In one file nothing
// precedes those exceptions but hiding; in a blocker of several lists every
// earlier list would precede them, and WebKit's ignore-previous-rules lifts
// everything before it: uBlock's "@@||site^$generichide" would lift
// EasyList's blocking on that site. So the lists' generic hiding leads the
// blocker, then their $generichide exceptions (each lifts the generic hiding
// of every list, as it does in a single list, and the sites' own hiding
// after it stays), then the rest of each list in turn, where an exception to
// all hiding ahead of its list's blocking is limited to the page's own load
// (where WebKit applies hiding): it lifts the hiding of every list and the
// blocking of none.
struct ListParts {
    Part genericHiding;
    Part genericHidingExceptions;
    Part rest;
};

bool hasOnly(const nlohmann::json& trigger, std::initializer_list<std::string_view> keys)
{
    for (const auto& item : trigger.items()) {
        if (std::find(keys.begin(), keys.end(), item.key()) == keys.end())
            return false;
    }
    return true;
}

std::string_view actionOf(const nlohmann::json& entry)
{
    const auto action = entry.find("action");
    if (action == entry.end() || !action->is_object())
        return {};
    const auto type = action->find("type");
    return type != action->end() && type->is_string() ? std::string_view(type->get_ref<const std::string&>()) : std::string_view {};
}

const nlohmann::json* triggerOf(const nlohmann::json& entry)
{
    const auto trigger = entry.find("trigger");
    return trigger != entry.end() && trigger->is_object() && trigger->value("url-filter", "") == ".*" ? &*trigger : nullptr;
}

// Hiding on every site, or on every site but some.
bool isGenericHiding(const nlohmann::json& entry)
{
    const nlohmann::json* trigger = triggerOf(entry);
    return trigger && actionOf(entry) == "css-display-none" && hasOnly(*trigger, { "url-filter", "unless-domain", "resource-type" });
}

// An exception for whole sites: lifts everything before it on their pages.
bool isSiteException(const nlohmann::json& entry)
{
    const nlohmann::json* trigger = triggerOf(entry);
    return trigger && actionOf(entry) == "ignore-previous-rules" && trigger->contains("if-domain")
        && hasOnly(*trigger, { "url-filter", "if-domain" });
}

void limitToPageLoad(nlohmann::json& exception)
{
    exception["trigger"]["resource-type"] = nlohmann::json::array({ "document" });
}

ListParts partsOf(nlohmann::json& entries, std::size_t kept)
{
    ListParts parts;
    std::size_t i = 0;
    for (; i < kept && isGenericHiding(entries[i]); ++i)
        parts.genericHiding.append(entries[i]);
    // Also when the generic hiding was left out (the app converts without
    // it): the exceptions still lead the file, ahead of its sites' hiding.
    // An exception to all hiding or a $document exception of a file with no
    // hiding of its own is taken for one too: it lifts less here, and the
    // copy every blocker gets at its end (SharedExceptions.h) lifts the rest.
    for (; i < kept && isSiteException(entries[i]); ++i) {
        limitToPageLoad(entries[i]);
        parts.genericHidingExceptions.append(entries[i]);
    }
    bool hidingPart = true;
    for (; i < kept; ++i) {
        nlohmann::json& entry = entries[i];
        if (hidingPart && isSiteException(entry))
            limitToPageLoad(entry);
        else if (actionOf(entry) != "css-display-none")
            hidingPart = false;
        parts.rest.append(entry);
    }
    return parts;
}

struct Writer {
    std::string json = "[";
    std::size_t entries = 0;

    void append(const Part& part)
    {
        if (part.entries == 0)
            return;
        if (entries > 0)
            json += ',';
        json += part.json;
        entries += part.entries;
    }
};

} // namespace

MergedBlocker mergeBlocker(const BlockerSources& sources, std::size_t limit)
{
    MergedBlocker merged;
    // The shared exceptions are read first: they are kept whole when they
    // fit, and the lists get the room they leave.
    std::vector<std::optional<nlohmann::json>> shared;
    std::size_t sharedCount = 0;
    for (const RuleSource& source : sources.shared) {
        std::string problem;
        shared.push_back(readEntries(source, problem));
        if (shared.back())
            sharedCount += shared.back()->size();
        else
            merged.problems.push_back(problem);
    }
    std::size_t listRoom = sharedCount < limit ? limit - sharedCount : 0;

    // Each list keeps what room is left after the lists before it.
    std::vector<ListParts> parts;
    std::size_t total = 0, kept = 0;
    for (const RuleSource& source : sources.lists) {
        std::string problem;
        std::optional<nlohmann::json> entries = readEntries(source, problem);
        if (!entries) {
            merged.problems.push_back(problem);
            continue;
        }
        total += entries->size();
        std::size_t count = std::min(entries->size(), listRoom - std::min(kept, listRoom));
        kept += count;
        merged.spans.push_back(SourceSpan { source.title, count, false });
        parts.push_back(partsOf(*entries, count));
    }
    Writer writer;
    for (const ListParts& list : parts)
        writer.append(list.genericHiding);
    for (const ListParts& list : parts)
        writer.append(list.genericHidingExceptions);
    for (ListParts& list : parts) {
        writer.append(list.rest);
        list.rest = {};
    }
    for (std::size_t i = 0; i < shared.size(); ++i) {
        if (!shared[i])
            continue;
        total += shared[i]->size();
        std::size_t count = std::min(shared[i]->size(), limit - std::min(writer.entries, limit));
        merged.spans.push_back(SourceSpan { sources.shared[i].title, count, true });
        Part part;
        for (std::size_t j = 0; j < count; ++j)
            part.append((*shared[i])[j]);
        writer.append(part);
    }
    writer.json += ']';
    merged.json = std::move(writer.json);
    merged.entries = writer.entries;
    merged.dropped = total - writer.entries;
    return merged;
}

std::vector<RuleSource> allowListSource(const std::vector<std::string>& hosts)
{
    if (hosts.empty())
        return {};
    nlohmann::json domains = nlohmann::json::array();
    for (const std::string& host : hosts)
        domains.push_back("*" + host);
    nlohmann::json entry = { { "trigger", { { "url-filter", ".*" }, { "if-domain", domains } } },
        { "action", { { "type", "ignore-previous-rules" } } } };
    return { RuleSource { "the allow list", {}, nlohmann::json::array({ entry }).dump() } };
}

} // namespace velmora
