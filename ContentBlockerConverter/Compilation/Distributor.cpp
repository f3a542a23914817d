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

// Encodes the first `count` entries of the concatenated lists without
// copying them into one list first.
BlockerEntryEncoder::Result encodePrefix(
    std::span<const EntryList* const> lists, std::size_t count, std::optional<std::int64_t> maxJsonSizeBytes)
{
    std::size_t sizeHint = 2;
    std::size_t remaining = count;
    for (const EntryList* list : lists) {
        std::size_t take = std::min(remaining, list->size());
        sizeHint += BlockerEntryEncoder::estimatedSize(std::span(*list).first(take));
        remaining -= take;
    }

    BlockerEntryEncoder::Writer writer(maxJsonSizeBytes, sizeHint);
    remaining = count;
    for (const EntryList* list : lists) {
        for (const BlockerEntry& entry : std::span(*list).first(std::min(remaining, list->size()))) {
            if (!writer.append(entry))
                return std::move(writer).finish();
            --remaining;
        }
    }
    return std::move(writer).finish();
}

} // namespace

ConversionResult Distributor::createConversionResult(const CompilationResult& data) const
{
    const auto regular = regularLists(data);
    const auto advanced = advancedLists(data);
    const std::size_t regularCount = totalSize(regular);
    const std::size_t advancedCount = advancedBlockedEnabled_ ? totalSize(advanced) : 0;

    ConversionResult result;
    result.totalConvertedCount = static_cast<int>(regularCount + advancedCount);

    std::size_t kept = regularCount;
    if (limit_ >= 1 && regularCount > static_cast<std::size_t>(limit_)) {
        kept = static_cast<std::size_t>(limit_);
        result.overLimit = true;
        result.errorsCount = data.errorsCount + 1;
    } else {
        result.overLimit = false;
        result.errorsCount = data.errorsCount;
    }

    BlockerEntryEncoder::Result encoded;
    if (kept > 0)
        encoded = encodePrefix(regular, kept, maxJsonSizeBytes_);
    if (encoded.count > 0) {
        result.converted = std::move(encoded.json);
        result.convertedCount = encoded.count;
    } else {
        result.converted = std::string(emptyResultPlaceholder);
        result.convertedCount = 0;
    }

    if (advancedCount > 0) {
        BlockerEntryEncoder::Result advancedEncoded = encodePrefix(advanced, advancedCount, maxJsonSizeBytes_);
        result.advancedBlockingConvertedCount = advancedEncoded.count;
        result.advancedBlocking = advancedEncoded.count > 0 ? std::move(advancedEncoded.json) : std::string(emptyResultPlaceholder);
    }

    result.message = data.message;
    return result;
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
