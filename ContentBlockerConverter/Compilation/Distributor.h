#pragma once

#include "ContentBlockerConverter/Compilation/CompilationResult.h"
#include "ContentBlockerConverter/Compilation/ConversionResult.h"
#include "ContentBlockerConverter/Entries/BlockerEntryEncoder.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

// Puts the compiled categories in their final order, cuts the regular list
// at the entry limit, encodes both lists under the optional byte limit and
// substitutes the placeholder where nothing is left.
class Distributor {
public:
    // `limit` <= 0 means no entry limit. Given `convertedSink`, the regular
    // JSON is handed to it in runs instead of being held in `converted`,
    // unless no entry is left (then `converted` holds the placeholder);
    // `advancedSink` does the same for `advancedBlocking`, on the thread
    // that encodes it.
    Distributor(int limit, bool advancedBlockedEnabled, std::optional<std::int64_t> maxJsonSizeBytes,
        const BlockerEntryEncoder::TextSink* convertedSink = nullptr, const BlockerEntryEncoder::TextSink* advancedSink = nullptr)
        : limit_(limit)
        , advancedBlockedEnabled_(advancedBlockedEnabled)
        , maxJsonSizeBytes_(maxJsonSizeBytes)
        , convertedSink_(convertedSink)
        , advancedSink_(advancedSink)
    {
    }

    // The result of a streaming compilation (Compiler::Session) is made in
    // parts, so that each output is written as soon as its categories are
    // final (see Compiler::Session::finishRegular):
    //
    //   Distributor::AdvancedOutput advanced = distributor.writeAdvanced(compilation);
    //   ConversionResult result = distributor.writeRegular(compilation);
    //   distributor.addAdvanced(result, std::move(advanced));
    //
    // writeAdvanced() reads only the advanced output's categories of `data`
    // and writeRegular() only the regular one's, so that the two may run at
    // once on two threads. writeRegular() takes the error count and the
    // message from `data.lists`; the summary message is left to the caller,
    // who knows when every category is final.
    struct AdvancedOutput {
        BlockerEntryEncoder::Result encoded;
        std::size_t entries = 0; // before the byte limit
    };
    AdvancedOutput writeAdvanced(const StreamedCompilation& data) const;
    // What writeAdvanced() yields, but for the text: for a caller that
    // wants only the counts, and sets no byte limit.
    AdvancedOutput countAdvanced(const StreamedCompilation& data) const;
    ConversionResult writeRegular(const StreamedCompilation& data) const;
    void addAdvanced(ConversionResult& result, AdvancedOutput advanced) const;

private:
    int limit_;
    bool advancedBlockedEnabled_;
    std::optional<std::int64_t> maxJsonSizeBytes_;
    const BlockerEntryEncoder::TextSink* convertedSink_;
    const BlockerEntryEncoder::TextSink* advancedSink_;
};

} // namespace velmora
