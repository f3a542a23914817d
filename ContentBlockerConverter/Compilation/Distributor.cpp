#include "ContentBlockerConverter/Compilation/Distributor.h"

#include "ContentBlockerConverter/Entries/BlockerEntryEncoder.h"

#include <algorithm>
#include <array>
#include <span>

namespace velmora {
namespace {

using EntryList = std::vector<BlockerEntry>;

// Exceptions follow the entries they cancel; important entries, their
// exceptions and document exceptions come last so that they win.
std::array<const EntryList*, 10> regularLists(const CompilationResult& data)
{
    return {
        &data.cssBlockingWide,
        &data.cssBlockingGenericDomainSensitive,
        &data.cssBlockingGenericHideExceptions,
        &data.cssBlockingDomainSensitive,
        &data.cssElemhide,
        &data.urlBlocking,
        &data.other,
        &data.important,
        &data.importantExceptions,
        &data.documentExceptions,
    };
}

// The exception lists appear here too, so that the advanced engine honours
// the same allowlisting as the browser.
std::array<const EntryList*, 12> advancedLists(const CompilationResult& data)
{
    return {
        &data.extendedCssBlockingWide,
        &data.extendedCssBlockingGenericDomainSensitive,
        &data.cssBlockingGenericHideExceptions,
        &data.extendedCssBlockingDomainSensitive,
        &data.cssElemhide,
        &data.script,
        &data.scriptlets,
        &data.scriptJsInjectExceptions,
        &data.cssInjects,
        &data.other,
        &data.importantExceptions,
        &data.documentExceptions,
    };
}

std::size_t totalSize(std::span<const EntryList* const> lists)
{
    std::size_t size = 0;
    for (const EntryList* list : lists)
        size += list->size();
    return size;
}

std::vector<BlockerEntry> concatenate(std::span<const EntryList* const> lists)
{
    std::vector<BlockerEntry> entries;
    entries.reserve(totalSize(lists));
    for (const EntryList* list : lists)
        entries.insert(entries.end(), list->begin(), list->end());
    return entries;
}

// One list of the output: entries to encode, or entries already written.
struct Segment {
    const EntryList* entries = nullptr;
    const EncodedEntries* encoded = nullptr;

    std::size_t size() const { return entries ? entries->size() : encoded->size(); }
};

std::size_t totalSize(std::span<const Segment> segments)
{
    std::size_t size = 0;
    for (const Segment& segment : segments)
        size += segment.size();
    return size;
}

template <std::size_t N>
std::vector<Segment> segmentsOf(const std::array<const EntryList*, N>& lists)
{
    std::vector<Segment> segments;
    segments.reserve(N);
    for (const EntryList* list : lists)
        segments.push_back(Segment { list, nullptr });
    return segments;
}

std::size_t sizeHint(const Segment& segment, std::size_t take)
{
    if (segment.entries)
        return BlockerEntryEncoder::estimatedSize(std::span(*segment.entries).first(take));
    return segment.encoded->textSize(take);
}

// Encodes the first `count` entries of the concatenated lists without
// copying them into one list first; with a sink, hands the text over as it
// goes, and entries already written go to the sink without a copy.
BlockerEntryEncoder::Result encodePrefix(std::span<const Segment> segments, std::size_t count, std::optional<std::int64_t> maxJsonSizeBytes,
    const BlockerEntryEncoder::TextSink* sink = nullptr)
{
    std::size_t hint = 2;
    std::size_t remaining = count;
    for (const Segment& segment : segments) {
        std::size_t take = std::min(remaining, segment.size());
        hint += sizeHint(segment, take);
        remaining -= take;
    }

    BlockerEntryEncoder::Writer writer(maxJsonSizeBytes, hint, sink);
    remaining = count;
    for (const Segment& segment : segments) {
        const std::size_t take = std::min(remaining, segment.size());
        if (segment.entries) {
            for (const BlockerEntry& entry : std::span(*segment.entries).first(take)) {
                if (!writer.append(entry))
                    return std::move(writer).finish();
            }
        } else if (!maxJsonSizeBytes) {
            segment.encoded->forEachRun(take, [&](std::string_view run, std::size_t entries) {
                writer.appendEncodedRun(run, static_cast<int>(entries));
            });
        } else {
            for (std::size_t i = 0; i < take; ++i) {
                if (!writer.appendEncoded(segment.encoded->entry(i)))
                    return std::move(writer).finish();
            }
        }
        remaining -= take;
    }
    return std::move(writer).finish();
}

ConversionResult distribute(std::span<const Segment> regular, std::span<const Segment> advanced, const CompilationResult& data, int limit,
    bool advancedBlockedEnabled, std::optional<std::int64_t> maxJsonSizeBytes, const BlockerEntryEncoder::TextSink* convertedSink)
{
    const std::size_t regularCount = totalSize(regular);
    const std::size_t advancedCount = advancedBlockedEnabled ? totalSize(advanced) : 0;

    ConversionResult result;
    result.totalConvertedCount = static_cast<int>(regularCount + advancedCount);

    std::size_t kept = regularCount;
    if (limit >= 1 && regularCount > static_cast<std::size_t>(limit)) {
        kept = static_cast<std::size_t>(limit);
        result.overLimit = true;
        result.errorsCount = data.errorsCount + 1;
    } else {
        result.overLimit = false;
        result.errorsCount = data.errorsCount;
    }

    BlockerEntryEncoder::Result encoded;
    if (kept > 0)
        encoded = encodePrefix(regular, kept, maxJsonSizeBytes, convertedSink);
    if (encoded.count > 0) {
        result.converted = std::move(encoded.json);
        result.convertedCount = encoded.count;
    } else {
        result.converted = std::string(emptyResultPlaceholder);
        result.convertedCount = 0;
    }

    if (advancedCount > 0) {
        BlockerEntryEncoder::Result advancedEncoded = encodePrefix(advanced, advancedCount, maxJsonSizeBytes);
        result.advancedBlockingConvertedCount = advancedEncoded.count;
        result.advancedBlocking = advancedEncoded.count > 0 ? std::move(advancedEncoded.json) : std::string(emptyResultPlaceholder);
    }

    result.message = data.message;
    return result;
}

} // namespace

ConversionResult Distributor::createConversionResult(const CompilationResult& data) const
{
    const auto regular = segmentsOf(regularLists(data));
    const auto advanced = segmentsOf(advancedLists(data));
    return distribute(regular, advanced, data, limit_, advancedBlockedEnabled_, maxJsonSizeBytes_, convertedSink_);
}

namespace {

ConversionResult distributeStreamed(const StreamedCompilation& data, int limit, bool advancedBlockedEnabled,
    std::optional<std::int64_t> maxJsonSizeBytes, const BlockerEntryEncoder::TextSink* convertedSink)
{
    const CompilationResult& lists = data.lists;
    auto entries = [](const EntryList& list) { return Segment { &list, nullptr }; };
    auto encoded = [](const EncodedEntries& list) { return Segment { nullptr, &list }; };
    // The orders of regularLists and advancedLists.
    const Segment regular[] = {
        entries(lists.cssBlockingWide),
        entries(lists.cssBlockingGenericDomainSensitive),
        encoded(data.cssBlockingGenericHideExceptions),
        entries(lists.cssBlockingDomainSensitive),
        encoded(data.cssElemhide),
        encoded(data.urlBlocking),
        encoded(data.cosmeticOther),
        encoded(data.other),
        encoded(data.important),
        encoded(data.importantExceptions),
        encoded(data.documentExceptions),
    };
    const Segment advanced[] = {
        entries(lists.extendedCssBlockingWide),
        entries(lists.extendedCssBlockingGenericDomainSensitive),
        encoded(data.cssBlockingGenericHideExceptions),
        entries(lists.extendedCssBlockingDomainSensitive),
        encoded(data.cssElemhide),
        entries(lists.script),
        entries(lists.scriptlets),
        encoded(data.scriptJsInjectExceptions),
        entries(lists.cssInjects),
        encoded(data.cosmeticOther),
        encoded(data.other),
        encoded(data.importantExceptions),
        encoded(data.documentExceptions),
    };
    return distribute(regular, advanced, lists, limit, advancedBlockedEnabled, maxJsonSizeBytes, convertedSink);
}

} // namespace

ConversionResult Distributor::createConversionResult(const StreamedCompilation& data) const
{
    return distributeStreamed(data, limit_, advancedBlockedEnabled_, maxJsonSizeBytes_, convertedSink_);
}

std::vector<BlockerEntry> Distributor::createEntries(const CompilationResult& data) const
{
    return concatenate(regularLists(data));
}

std::vector<BlockerEntry> Distributor::createAdvancedBlockingList(const CompilationResult& data) const
{
    if (!advancedBlockedEnabled_)
        return {};
    return concatenate(advancedLists(data));
}

} // namespace velmora
