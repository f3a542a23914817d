#include "Velmora/Platform/BlockerMerge.h"

#include "Velmora/Platform/CompiledForm.h"

#include <nlohmann/json.hpp>

#include <fstream>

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

struct Writer {
    std::string json = "[";
    std::size_t entries = 0;

    // Appends up to `room` entries of `source`; returns its span.
    SourceSpan append(const RuleSource& source, nlohmann::json& array, std::size_t room, bool shared)
    {
        SourceSpan span { source.title, entries, 0, shared };
        for (auto& entry : array) {
            if (span.count == room)
                break;
            if (entries > 0)
                json += ',';
            json += entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            ++entries;
            ++span.count;
        }
        return span;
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

    Writer writer;
    std::size_t total = 0;
    for (const RuleSource& source : sources.lists) {
        std::string problem;
        std::optional<nlohmann::json> entries = readEntries(source, problem);
        if (!entries) {
            merged.problems.push_back(problem);
            continue;
        }
        total += entries->size();
        std::size_t room = listRoom - (writer.entries < listRoom ? writer.entries : listRoom);
        merged.spans.push_back(writer.append(source, *entries, room, false));
    }
    for (std::size_t i = 0; i < shared.size(); ++i) {
        if (!shared[i])
            continue;
        total += shared[i]->size();
        std::size_t room = limit - (writer.entries < limit ? writer.entries : limit);
        merged.spans.push_back(writer.append(sources.shared[i], *shared[i], room, true));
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
