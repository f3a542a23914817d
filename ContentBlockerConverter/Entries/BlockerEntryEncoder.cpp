#include "ContentBlockerConverter/Entries/BlockerEntryEncoder.h"

#include "ContentBlockerConverter/Support/UrlFilterParts.h"
#include "Text/JsonText.h"
#include "Text/Memory.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

using namespace std::string_view_literals;

using List = std::optional<std::vector<std::string>>;

enum class Items { plain, escaped };

// A JSON list of texts. Domains come from the filter list and are escaped;
// the fixed vocabulary ("load-type", "resource-type", "load-context") is
// written as is.
void appendList(std::string& out, std::string_view opening, const std::vector<std::string>& items, Items form)
{
    out.append(opening);
    out.push_back('[');
    bool first = true;
    for (const std::string& item : items) {
        out.append(first ? "\""sv : ",\""sv);
        if (form == Items::escaped)
            json::appendEscaped(out, item);
        else
            out.append(item);
        out.push_back('"');
        first = false;
    }
    out.push_back(']');
}

// Marks a wildcard's stem held back in the text: JSON text holds no raw
// control byte.
constexpr char kHeldOpen = '\x01';
constexpr char kHeldClose = '\x02';

// The bytes a wildcard's domains take as JSON list items, commas between.
std::size_t expandedSize(std::size_t stemSize, const DomainList::Suffixes& suffixes)
{
    return suffixes.size() * (stemSize + 3) - 1 + suffixes.textSize();
}

// Writes the items of a list whose wildcards are held back (see
// HeldWildcards): a domain as itself, a wildcard as its marked stem.
void appendHeldItems(std::string& out, const DomainList& items, BlockerEntryEncoder::HeldWildcards& held)
{
    items.anyItem([&](std::string_view item, const DomainList::Suffixes* suffixes) {
        out.push_back(suffixes ? kHeldOpen : '"');
        out.append(item);
        out.push_back(suffixes ? kHeldClose : '"');
        out.push_back(',');
        if (suffixes)
            held.growth += expandedSize(item.size(), *suffixes) - (item.size() + 2);
        return false;
    });
    out.back() = ']';
}

// Domains, escaped. Most lists need no escape at all: those are copied
// straight from the list's text (a wildcard's domains from its stem and the
// suffixes), each domain quoted and separated.
void appendList(std::string& out, std::string_view opening, const DomainList& items, BlockerEntryEncoder::HeldWildcards* held)
{
    out.append(opening);
    out.push_back('[');
    if (items.empty()) {
        out.push_back(']');
        return;
    }
    const DomainList::Suffixes* suffixes = items.wildcardSuffixes();
    const bool escaped = json::needsEscape(items.heldText()) || (suffixes && json::needsEscape(suffixes->text()));
    if (!escaped && suffixes && held && (!held->suffixes || held->suffixes == suffixes)) {
        held->suffixes = suffixes;
        appendHeldItems(out, items, *held);
        return;
    }
    if (escaped) {
        bool first = true;
        items.forEach([&](std::string_view item) {
            out.append(first ? "\""sv : ",\""sv);
            json::appendEscaped(out, item);
            out.push_back('"');
            first = false;
        });
        out.push_back(']');
        return;
    }
    const std::size_t start = out.size();
    const std::size_t size = items.textSize() + 3 * items.size();
    out.resize_and_overwrite(start + size, [&](char* buffer, std::size_t) {
        char* p = buffer + start;
        items.forEachPart([&](std::string_view head, std::string_view tail) {
            *p++ = '"';
            p = memory::copyShort(p, head.data(), head.size());
            p = memory::copyShort(p, tail.data(), tail.size());
            *p++ = '"';
            *p++ = ',';
        });
        p[-1] = ']';
        return start + size;
    });
}

void appendEscapedField(std::string& out, std::string_view opening, const std::optional<std::string>& value)
{
    if (!value)
        return;
    out.append(opening);
    json::appendEscaped(out, *value);
    out.push_back('"');
}

// Whether `escaped` is `raw` with each backslash doubled: the JSON text of
// a url-filter part that holds no other byte to escape.
constexpr bool isBackslashesDoubled(std::string_view raw, std::string_view escaped)
{
    std::size_t at = 0;
    for (char c : raw) {
        if (c == '"' || static_cast<unsigned char>(c) < 0x20)
            return false;
        if (c == '\\' && (at >= escaped.size() || escaped[at++] != '\\'))
            return false;
        if (at >= escaped.size() || escaped[at++] != c)
            return false;
    }
    return at == escaped.size();
}

constexpr std::string_view kEscapedHostStart = R"(^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*)";
constexpr std::string_view kEscapedSeparatorAtEnd = R"(([\\/:&\\?].*)?$)";
static_assert(isBackslashesDoubled(urlFilterParts::hostStart, kEscapedHostStart));
static_assert(isBackslashesDoubled(urlFilterParts::separatorAtEnd, kEscapedSeparatorAtEnd));

// Most url-filters start with the scheme and subdomains written ahead of a
// host and many end with a separator, parts dense with backslashes: those
// are appended escaped already, and only what lies between is escaped.
void appendUrlFilter(std::string& out, std::string_view filter)
{
    if (filter.starts_with(urlFilterParts::hostStart)) {
        out.append(kEscapedHostStart);
        filter.remove_prefix(urlFilterParts::hostStart.size());
    }
    if (filter.ends_with(urlFilterParts::separatorAtEnd)) {
        json::appendEscaped(out, filter.substr(0, filter.size() - urlFilterParts::separatorAtEnd.size()));
        out.append(kEscapedSeparatorAtEnd);
    } else {
        json::appendEscaped(out, filter);
    }
}

void appendTrigger(std::string& out, const BlockerEntry::Trigger& trigger, BlockerEntryEncoder::HeldWildcards* held)
{
    // The factory always sets url-filter; an entry without one is a bug upstream.
    assert(trigger.urlFilter.has_value());
    out.append(R"({"url-filter":")"sv);
    if (trigger.urlFilter)
        appendUrlFilter(out, *trigger.urlFilter);
    out.push_back('"');
    appendEscapedField(out, R"(,"url-shortcut":")"sv, trigger.shortcut);
    if (trigger.caseSensitive)
        out.append(*trigger.caseSensitive ? R"(,"url-filter-is-case-sensitive":true)"sv
                                          : R"(,"url-filter-is-case-sensitive":false)"sv);
    appendEscapedField(out, R"(,"regex":")"sv, trigger.regex);
    if (trigger.loadType)
        appendList(out, R"(,"load-type":)"sv, *trigger.loadType, Items::plain);
    if (trigger.resourceType)
        appendList(out, R"(,"resource-type":)"sv, *trigger.resourceType, Items::plain);
    if (trigger.loadContext)
        appendList(out, R"(,"load-context":)"sv, *trigger.loadContext, Items::plain);
    if (trigger.ifDomain)
        appendList(out, R"(,"if-domain":)"sv, *trigger.ifDomain, held);
    if (trigger.unlessDomain)
        appendList(out, R"(,"unless-domain":)"sv, *trigger.unlessDomain, held);
    out.push_back('}');
}

void appendAction(std::string& out, const BlockerEntry::Action& action)
{
    out.append(R"({"type":")"sv);
    out.append(actionTypeName(action.type));
    out.push_back('"');
    appendEscapedField(out, R"(,"selector":")"sv, action.selector);
    appendEscapedField(out, R"(,"css":")"sv, action.css);
    appendEscapedField(out, R"(,"script":")"sv, action.script);
    appendEscapedField(out, R"(,"scriptlet":")"sv, action.scriptlet);
    appendEscapedField(out, R"(,"scriptletParam":")"sv, action.scriptletParam);
    out.push_back('}');
}

std::size_t fieldSize(std::size_t keyLength, const std::optional<std::string>& value)
{
    // ,"key":"value"
    return value ? keyLength + 6 + value->size() : 0;
}

std::size_t listSize(std::size_t keyLength, const List& list)
{
    if (!list)
        return 0;
    // ,"key":[] plus "item" and a comma between items
    std::size_t size = keyLength + 6;
    for (const std::string& item : *list)
        size += item.size() + 3;
    return size - (list->empty() ? 0 : 1);
}

std::size_t listSize(std::size_t keyLength, const std::optional<DomainList>& list)
{
    if (!list)
        return 0;
    std::size_t size = keyLength + 6 + list->textSize() + 3 * list->size();
    return size - (list->empty() ? 0 : 1);
}

std::size_t entrySize(const BlockerEntry& entry)
{
    const BlockerEntry::Trigger& t = entry.trigger;
    const BlockerEntry::Action& a = entry.action;
    // {"trigger":{"url-filter":""},"action":{"type":""}}
    std::size_t size = 50 + (t.urlFilter ? t.urlFilter->size() : 0) + actionTypeName(a.type).size();
    size += fieldSize(12, t.shortcut) + fieldSize(5, t.regex);
    if (t.caseSensitive)
        size += *t.caseSensitive ? 36 : 37;
    size += listSize(9, t.loadType) + listSize(13, t.resourceType) + listSize(12, t.loadContext);
    size += listSize(9, t.ifDomain) + listSize(13, t.unlessDomain);
    size += fieldSize(8, a.selector) + fieldSize(3, a.css) + fieldSize(6, a.script) + fieldSize(9, a.scriptlet)
        + fieldSize(14, a.scriptletParam);
    return size;
}

} // namespace

namespace {

// A writer with a sink hands its text over in runs of about this size.
constexpr std::size_t kSinkRunBytes = 256 << 10;

} // namespace

BlockerEntryEncoder::Writer::Writer(std::optional<std::int64_t> maxJsonSizeBytes, std::size_t sizeHint, const TextSink* sink)
    : sink_(sink)
    , maxJsonSizeBytes_(maxJsonSizeBytes)
{
    // The hint ignores escapes (selectors with quotes, for one); a little
    // slack avoids copying the whole text for the last few bytes. Untouched
    // capacity costs no memory.
    std::size_t capacity = sizeHint + sizeHint / 32 + 64;
    // Under a byte limit the text never outgrows the limit plus the one entry
    // that is appended and then rolled back.
    constexpr std::size_t rollbackRoom = 64 * 1024;
    if (maxJsonSizeBytes_ && *maxJsonSizeBytes_ >= 0)
        capacity = std::min<std::size_t>(capacity, static_cast<std::uint64_t>(*maxJsonSizeBytes_) + rollbackRoom);
    if (sink_)
        capacity = std::min(capacity, kSinkRunBytes + rollbackRoom);
    out_.reserve(capacity);
    out_.push_back('[');
}

bool BlockerEntryEncoder::Writer::overLimit() const
{
    return maxJsonSizeBytes_ && static_cast<std::int64_t>(handedOver_ + out_.size()) + 1 > *maxJsonSizeBytes_;
}

void BlockerEntryEncoder::Writer::flushIfFull()
{
    if (sink_ && out_.size() >= kSinkRunBytes) {
        (*sink_)(out_);
        handedOver_ += out_.size();
        out_.clear();
    }
}

bool BlockerEntryEncoder::Writer::append(const BlockerEntry& entry)
{
    return appendWith([&](std::string& out) { appendEntry(out, entry); });
}

bool BlockerEntryEncoder::Writer::append(std::string_view encodedEntry)
{
    return appendWith([&](std::string& out) { out.append(encodedEntry); });
}

template <typename WriteEntry>
bool BlockerEntryEncoder::Writer::appendWith(WriteEntry&& writeEntry)
{
    if (full_)
        return false;
    const std::size_t mark = out_.size();
    if (count_ > 0)
        out_.push_back(',');
    writeEntry(out_);
    // Measured after the fact so each entry is written once; +1 for the
    // closing bracket.
    if (overLimit()) {
        out_.resize(mark);
        full_ = true;
        return false;
    }
    ++count_;
    flushIfFull();
    makeRoomPresent(mark);
    return true;
}

void BlockerEntryEncoder::Writer::makeRoomPresent(std::size_t before)
{
    // A text kept whole grows into reserved room a page at a time: the next
    // step of it is made present in one call when a step boundary is crossed.
    constexpr std::size_t kStep = 256 << 10;
    if (sink_ || out_.size() / kStep == before / kStep)
        return;
    const std::size_t from = out_.size();
    if (from < out_.capacity())
        memory::prefault(out_.data() + from, std::min(kStep, out_.capacity() - from));
}

void BlockerEntryEncoder::Writer::appendEncodedRun(std::string_view entries, int count)
{
    assert(!maxJsonSizeBytes_);
    if (entries.empty())
        return;
    if (count_ == 0 && !runBegun_)
        entries.remove_prefix(1); // the bracket stands in for the first comma
    runBegun_ = true;
    count_ += count;
    if (sink_) {
        // Handed over as it is, without a copy.
        if (!out_.empty())
            (*sink_)(out_);
        (*sink_)(entries);
        handedOver_ += out_.size() + entries.size();
        out_.clear();
        return;
    }
    out_.append(entries);
}

BlockerEntryEncoder::Result BlockerEntryEncoder::Writer::finish() &&
{
    out_.push_back(']');
    if (sink_ && count_ > 0) {
        (*sink_)(out_);
        return Result { std::string(), count_ };
    }
    return Result { std::move(out_), count_ };
}

BlockerEntryEncoder::Result BlockerEntryEncoder::encode(
    std::span<const BlockerEntry> entries, std::optional<std::int64_t> maxJsonSizeBytes) const
{
    if (entries.empty())
        return Result { "[]", 0 };
    Writer writer(maxJsonSizeBytes, estimatedSize(entries));
    for (const BlockerEntry& entry : entries) {
        if (!writer.append(entry))
            break;
    }
    return std::move(writer).finish();
}

namespace {

void appendEntryHolding(std::string& out, const BlockerEntry& entry, BlockerEntryEncoder::HeldWildcards* held)
{
    out.append(R"({"trigger":)"sv);
    appendTrigger(out, entry.trigger, held);
    out.append(R"(,"action":)"sv);
    appendAction(out, entry.action);
    out.push_back('}');
}

} // namespace

void BlockerEntryEncoder::appendEntry(std::string& out, const BlockerEntry& entry)
{
    appendEntryHolding(out, entry, nullptr);
}

void BlockerEntryEncoder::appendEntry(std::string& out, const BlockerEntry& entry, HeldWildcards& held)
{
    appendEntryHolding(out, entry, &held);
}

BlockerEntryEncoder::Expansion::Expansion(const DomainList::Suffixes& suffixes) : suffixes_(suffixes)
{
    bool padded = true;
    for (std::size_t i = 0; i < suffixes.size(); ++i) {
        tails_.append(suffixes[i]).append(R"(",")");
        tailEnds_.push_back(tails_.size());
        padded = padded && suffixes[i].size() + 3 <= 16;
    }
    if (!padded)
        return;
    std::size_t start = 0;
    for (std::size_t end : tailEnds_) {
        std::array<char, 16> tail {};
        std::memcpy(tail.data(), tails_.data() + start, end - start);
        paddedTails_.push_back(tail);
        start = end;
    }
}

void BlockerEntryEncoder::Expansion::append(std::string& out, std::string_view text) const
{
    append(out, text, std::numeric_limits<std::size_t>::max(), nullptr);
}

void BlockerEntryEncoder::Expansion::append(std::string& out, std::string_view text, std::size_t runBytes,
    const std::function<void(std::size_t consumed)>& handOut) const
{
    // Whole 16-byte moves run past what they write by up to this much.
    constexpr std::size_t kSlack = 16;
    std::size_t consumed = 0;
    auto handOutIfFull = [&] {
        if (out.size() >= runBytes) {
            handOut(consumed);
            out.clear();
        }
    };
    for (;;) {
        const std::size_t open = text.find(kHeldOpen, consumed);
        const std::size_t plainEnd = open == std::string_view::npos ? text.size() : open;
        // The text before the stem, cut where a run fills up.
        while (consumed < plainEnd) {
            const std::size_t take = std::max<std::size_t>(1, std::min(plainEnd - consumed, runBytes - std::min(runBytes, out.size())));
            out.append(text.substr(consumed, take));
            consumed += take;
            handOutIfFull();
        }
        if (open == std::string_view::npos)
            return;
        const std::size_t close = text.find(kHeldClose, open + 1);
        assert(close != std::string_view::npos);
        const std::string_view stem = text.substr(open + 1, close - open - 1);
        const std::size_t start = out.size();
        const std::size_t size = expandedSize(stem.size(), suffixes_);
        // "stem+suffix","stem+suffix",... written as '"' and then each
        // domain's stem and tail (its suffix and ",""), the last tail's
        // ,"" cut off.
        out.resize_and_overwrite(start + size + kSlack, [&](char* buffer, std::size_t) {
            char* p = buffer + start;
            *p++ = '"';
            if (!paddedTails_.empty() && stem.size() <= 16) {
                std::array<char, 16> paddedStem {};
                std::memcpy(paddedStem.data(), stem.data(), stem.size());
                std::size_t tailStart = 0;
                for (std::size_t i = 0; i < paddedTails_.size(); ++i) {
                    std::memcpy(p, paddedStem.data(), 16);
                    p += stem.size();
                    std::memcpy(p, paddedTails_[i].data(), 16);
                    p += tailEnds_[i] - tailStart;
                    tailStart = tailEnds_[i];
                }
            } else {
                std::size_t tailStart = 0;
                for (std::size_t tailEnd : tailEnds_) {
                    p = memory::copyShort(p, stem.data(), stem.size());
                    p = memory::copyShort(p, tails_.data() + tailStart, tailEnd - tailStart);
                    tailStart = tailEnd;
                }
            }
            return start + size;
        });
        consumed = close + 1;
        handOutIfFull();
    }
}

std::size_t BlockerEntryEncoder::estimatedSize(std::span<const BlockerEntry> entries)
{
    // Long lists are sampled at an even stride: measuring every entry would
    // be a second pass over all of them, about as costly as the doubling it
    // avoids.
    constexpr std::size_t maxSamples = 256;
    const std::size_t count = entries.size();
    std::size_t size = 2 + (count == 0 ? 0 : count - 1);
    if (count <= maxSamples) {
        for (const BlockerEntry& entry : entries)
            size += entrySize(entry);
        return size;
    }
    std::size_t sampled = 0;
    for (std::size_t i = 0; i < maxSamples; ++i)
        sampled += entrySize(entries[i * count / maxSamples]);
    // An eighth more covers the sampling error of mixed lists; an underestimate
    // costs one reallocation, unused capacity costs nothing.
    const std::size_t estimate = sampled * count / maxSamples;
    return size + estimate + estimate / 8;
}

std::string describe(const BlockerEntry& entry)
{
    // nlohmann::json keeps object keys sorted.
    auto putText = [](nlohmann::json& object, const char* key, const std::optional<std::string>& value) {
        if (value)
            object[key] = *value;
    };
    auto putList = [](nlohmann::json& object, const char* key, const List& value) {
        if (value)
            object[key] = *value;
    };
    auto putDomains = [](nlohmann::json& object, const char* key, const std::optional<DomainList>& value) {
        if (!value)
            return;
        std::vector<std::string> domains;
        value->forEach([&](std::string_view domain) { domains.emplace_back(domain); });
        object[key] = std::move(domains);
    };

    const BlockerEntry::Trigger& t = entry.trigger;
    nlohmann::json trigger = nlohmann::json::object();
    putDomains(trigger, "if-domain", t.ifDomain);
    putText(trigger, "url-filter", t.urlFilter);
    putDomains(trigger, "unless-domain", t.unlessDomain);
    putText(trigger, "url-shortcut", t.shortcut);
    putList(trigger, "load-type", t.loadType);
    putList(trigger, "resource-type", t.resourceType);
    if (t.caseSensitive)
        trigger["url-filter-is-case-sensitive"] = *t.caseSensitive;
    putList(trigger, "load-context", t.loadContext);

    const BlockerEntry::Action& a = entry.action;
    nlohmann::json action = nlohmann::json::object();
    action["type"] = std::string(actionTypeName(a.type));
    putText(action, "selector", a.selector);
    putText(action, "css", a.css);
    putText(action, "script", a.script);
    putText(action, "scriptlet", a.scriptlet);
    putText(action, "scriptletParam", a.scriptletParam);

    nlohmann::json object = { { "trigger", std::move(trigger) }, { "action", std::move(action) } };
    return object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace velmora
