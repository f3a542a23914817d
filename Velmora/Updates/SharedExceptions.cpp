/*
 * Picks the document-level exceptions out of list texts and turns them into JSON entries that
 * every blocker can append. sharedExceptionSources walks the switched-on lists and then the user's
 * rules, and asks sharedExceptionEntries about each text whose size or time has changed. That
 * function sorts the lines with scopeOf, converts each group through exceptionEntries and narrows
 * the hiding group. Results are kept in a map shared by the whole process, under a mutex.
 */
#include "Velmora/Updates/SharedExceptions.h"

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "Velmora/Catalogue/CatalogueStore.h"
#include "Velmora/Platform/AtomicFile.h"
#include "Velmora/Platform/SystemVersion.h"
#include "Velmora/Updates/UpdatePipeline.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

namespace velmora {
namespace {

// page entries are passed on as converted, hiding entries are narrowed to the document load, and
// none drops the line.
enum class Scope { none, page, hiding };

std::string_view trimmed(std::string_view line)
{
    // Texts are split at '\n', so a CRLF file leaves a '\r' that would turn the last option into
    // "document\r" and hide it from scopeOf.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && blank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && blank(line.back()))
        line.remove_suffix(1);
    return line;
}

// What an exception line's document-level options reach, if any.
Scope scopeOf(std::string_view line)
{
    if (!line.starts_with("@@"))
        return Scope::none;
    // The last '$' is taken as the start of the options, so one inside the address pattern does
    // not cut it short.
    std::size_t dollar = line.rfind('$');
    if (dollar == std::string_view::npos)
        return Scope::none;
    bool page = false, hiding = false;
    std::string_view options = line.substr(dollar + 1);
    while (!options.empty()) {
        std::size_t comma = options.find(',');
        std::string_view option = options.substr(0, comma);
        options = comma == std::string_view::npos ? std::string_view {} : options.substr(comma + 1);
        // Only the name before '=' is compared, so "domain=a.example" is looked up as "domain". A
        // negated "~document" matches nothing.
        option = option.substr(0, option.find('='));
        if (option == "document" || option == "doc" || option == "urlblock" || option == "genericblock" || option == "content")
            page = true;
        else if (option == "elemhide" || option == "ehide")
            hiding = true;
    }
    // page wins when a line names both kinds, because a page-wide exception already covers hiding.
    return page ? Scope::page : hiding ? Scope::hiding : Scope::none;
}

// The converter's ignore-previous-rules entries for `lines`.
nlohmann::json exceptionEntries(const std::vector<std::string>& lines)
{
    nlohmann::json entries = nlohmann::json::array();
    if (lines.empty())
        return entries;
    static const SafariVersion version = SafariVersion::fromNumber(UpdatePipeline::versionNumber(systemVersion()));
    ContentBlockerConverter converter;
    ConversionResult result = converter.convertArray(lines, version, /*optimize*/ true);
    // Exceptions are off for this parse: bad JSON gives a discarded value, which fails the
    // is_array test below.
    nlohmann::json converted = nlohmann::json::parse(result.converted, nullptr, false);
    if (result.convertedCount == 0 || !converted.is_array()) // nothing, or the empty result's placeholder
        return entries;
    for (auto& entry : converted) {
        // On a missing key, entry["action"] inserts null instead of throwing, so such an entry
        // fails is_object and is dropped.
        if (entry.is_object() && entry["action"].is_object() && entry["action"].value("type", "") == "ignore-previous-rules")
            entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

std::string sharedExceptionEntries(std::string_view text)
{
    std::vector<std::string> page, hiding;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        switch (scopeOf(line)) {
        case Scope::page:
            page.emplace_back(line);
            break;
        case Scope::hiding:
            hiding.emplace_back(line);
            break;
        case Scope::none:
            break;
        }
    }
    // The groups are converted apart because a converted entry no longer tells which option it
    // came from, and only the hiding ones may be narrowed.
    nlohmann::json entries = exceptionEntries(page);
    for (auto& entry : exceptionEntries(hiding)) {
        entry["trigger"]["resource-type"] = nlohmann::json::array({ "document" });
        entries.push_back(std::move(entry));
    }
    // Bytes that are not valid UTF-8 are replaced; by default dump would throw on them.
    return entries.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<RuleSource> sharedExceptionSources(const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle)
{
    // By file: its size and time, and the entries they gave.
    struct Remembered {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        std::string entries;
    };
    static std::mutex mutex;
    static std::map<std::filesystem::path, Remembered> remembered;

    auto sourceOf = [&](const std::string& title, const std::filesystem::path& file) -> std::optional<RuleSource> {
        // The size and time are taken before the text is read. If the file is replaced in between,
        // the slot keeps the older stamp and the next call reads it again.
        std::error_code error;
        std::uintmax_t size = std::filesystem::file_size(file, error);
        if (error)
            return std::nullopt;
        auto modified = std::filesystem::last_write_time(file, error);
        std::lock_guard lock(mutex);
        Remembered& slot = remembered[file];
        // Filled entries hold at least "[]", so an empty string marks a slot that was just
        // created.
        if (slot.entries.empty() || slot.size != size || slot.modified != modified) {
            std::optional<std::string> text = readWholeFile(file);
            slot = { size, modified, sharedExceptionEntries(text.value_or("")) };
        }
        // The "[]" stays in the map, so a list without such exceptions is not read again either.
        if (slot.entries == "[]")
            return std::nullopt;
        return RuleSource { "the exceptions of " + title, {}, slot.entries };
    };

    std::vector<RuleSource> sources;
    for (CatalogueKind kind : catalogueKinds) {
        for (const SafariRuleList& group : CatalogueStore(kind, userDefaults, bundle).effective()) {
            for (const SafariRuleItem& item : group.list) {
                if (!item.open)
                    continue;
                if (auto source = sourceOf(item.title, UpdatePipeline::textFile(paths, item.id)))
                    sources.push_back(std::move(*source));
            }
        }
    }
    if (auto source = sourceOf("your own rules", paths.userRules()))
        sources.push_back(std::move(*source));
    return sources;
}

} // namespace velmora
