/*
 * Turns the filed categories of a streaming compilation into the final JSON texts and counts. Each
 * output is laid out as segments in category order that point into the compilation, holding either
 * entries still to encode or text already written, and encodePrefix() joins them into one array.
 * The entry limit fixes the number of regular entries before encoding starts, while the byte limit
 * stops the writer on the way. addAdvanced() merges the advanced output into the result that
 * writeRegular() made, so it has to come last.
 */
#include "ContentBlockerConverter/Compilation/Distributor.h"

#include "ContentBlockerConverter/Entries/BlockerEntryEncoder.h"

#include <algorithm>
#include <cassert>
#include <span>

namespace velmora {
namespace {

using EntryList = std::vector<BlockerEntry>;

// One list of the output: entries to encode, or entries already written.
struct Segment {
    // Exactly one of the two pointers is set, and readers choose by whether `entries` is null.
    // Neither is owned, so the compilation must outlive its segments.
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
    EncodedEntries::Buffers buffers;
    remaining = count;
    for (const Segment& segment : segments) {
        // Each list gives at most what is left of `count`: lists of 3 and 4 with a count of 5 give
        // 3 and then 2, and later lists give 0.
        const std::size_t take = std::min(remaining, segment.size());
        if (segment.entries) {
            for (const BlockerEntry& entry : std::span(*segment.entries).first(take)) {
                if (!writer.append(entry))
                    return std::move(writer).finish();
            }
        } else if (!maxJsonSizeBytes) {
            segment.encoded->forEachRun(take, [&](std::string_view run, std::size_t entries) {
                writer.appendEncodedRun(run, static_cast<int>(entries));
            }, &buffers);
        } else {
            bool full = false;
            // Under a byte limit each entry is offered on its own. Returning false ends the walk
            // at the first refused entry, and `full` carries that out of the lambda so that no
            // later list is tried.
            segment.encoded->forEachEntry(take, [&](std::string_view entry) { return !(full = !writer.append(entry)); }, &buffers);
            if (full)
                return std::move(writer).finish();
        }
        remaining -= take;
    }
    return std::move(writer).finish();
}

// The regular output, cut at the entry limit; the advanced fields are left
// to addAdvanced().
ConversionResult distributeRegular(std::span<const Segment> regular, const CompilationResult& data, int limit,
    std::optional<std::int64_t> maxJsonSizeBytes, const BlockerEntryEncoder::TextSink* convertedSink)
{
    const std::size_t regularCount = totalSize(regular);
    ConversionResult result;
    result.totalConvertedCount = static_cast<int>(regularCount);

    std::size_t kept = regularCount;
    // Limits below 1 are ruled out first, since a limit of 0 would otherwise be exceeded by the
    // first entry and keep none. With 50001 entries and a limit of 50000, 50000 are kept and the
    // error count rises by 1.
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
    // The count is also 0 when entries existed but the byte limit refused the first one, so both
    // cases end in the placeholder.
    if (encoded.count > 0) {
        result.converted = std::move(encoded.json);
        result.convertedCount = encoded.count;
    } else {
        result.converted = std::string(emptyResultPlaceholder);
        result.convertedCount = 0;
    }
    result.message = data.message;
    return result;
}

Distributor::AdvancedOutput distributeAdvanced(std::span<const Segment> advanced, std::optional<std::int64_t> maxJsonSizeBytes,
    const BlockerEntryEncoder::TextSink* advancedSink)
{
    const std::size_t count = totalSize(advanced);
    if (count == 0)
        return {};
    return { encodePrefix(advanced, count, maxJsonSizeBytes, advancedSink), count };
}

void addAdvanced(ConversionResult& result, Distributor::AdvancedOutput advanced)
{
    // No advanced entries, or advanced output turned off, leaves the field absent. The placeholder
    // below is for entries that existed but did not fit, and those still add to the total.
    if (advanced.entries == 0)
        return;
    result.totalConvertedCount += static_cast<int>(advanced.entries);
    result.advancedBlockingConvertedCount = advanced.encoded.count;
    result.advancedBlocking = advanced.encoded.count > 0 ? std::move(advanced.encoded.json) : std::string(emptyResultPlaceholder);
}

// The segments of `output` from a streaming compilation: each category's
// entries, then its text ("other" in its two parts).
template <Output output>
std::vector<Segment> streamedSegments(const StreamedCompilation& data)
{
    std::vector<Segment> segments;
    segments.reserve(2 * categoriesOf<output>.size() + 1);
    for (EntryCategory category : categoriesOf<output>) {
        if (!data.lists.entries[category].empty())
            segments.push_back(Segment { &data.lists.entries[category], nullptr });
        // The cosmetic part goes ahead of the rest of "other", so the split does not change the
        // output order.
        if (category == EntryCategory::other)
            segments.push_back(Segment { nullptr, &data.cosmeticOther });
        segments.push_back(Segment { nullptr, &data.written[category] });
    }
    return segments;
}

} // namespace

Distributor::AdvancedOutput Distributor::writeAdvanced(const StreamedCompilation& data) const
{
    if (!advancedBlockedEnabled_)
        return {};
    return distributeAdvanced(streamedSegments<Output::advanced>(data), maxJsonSizeBytes_, advancedSink_);
}

Distributor::AdvancedOutput Distributor::countAdvanced(const StreamedCompilation& data) const
{
    // Under a byte limit some entries might not fit, and counting the lists alone could not tell
    // how many would be written.
    assert(!maxJsonSizeBytes_);
    if (!advancedBlockedEnabled_)
        return {};
    const std::size_t count = totalSize(streamedSegments<Output::advanced>(data));
    return { BlockerEntryEncoder::Result { std::string(), static_cast<int>(count) }, count };
}

ConversionResult Distributor::writeRegular(const StreamedCompilation& data) const
{
    return distributeRegular(streamedSegments<Output::regular>(data), data.lists, limit_, maxJsonSizeBytes_, convertedSink_);
}

void Distributor::addAdvanced(ConversionResult& result, AdvancedOutput advanced) const
{
    // The qualification is needed: a plain addAdvanced would name this member function, not the
    // helper in the unnamed namespace.
    velmora::addAdvanced(result, std::move(advanced));
}

} // namespace velmora
