#pragma once
// Stage 6 of a conversion (ConversionPipeline.h), the last: distributes the
// finished categories into the two outputs (Compilation/Distributor.h puts
// them in their final order, cuts the regular output at the entry limit
// and encodes both under the byte limit), into the result or to the client
// as it takes them, and completes the result with the summary message and
// the advanced text.
//
// Owns the client's text sinks and the advanced output until complete();
// borrows the settings.

#include "ContentBlockerConverter/Compilation/ConversionResult.h"
#include "ContentBlockerConverter/Compilation/Distributor.h"
#include "ContentBlockerConverter/Pipeline/ConversionSettings.h"

#include <optional>
#include <string>

namespace velmora {

class Distribution {
public:
    explicit Distribution(const ConversionSettings& settings);
    Distribution(const Distribution&) = delete;
    Distribution& operator=(const Distribution&) = delete;

    // Each reads only the categories of its output, once they are final, so
    // that the two may run at once on two threads.
    ConversionResult writeRegular(const StreamedCompilation& compilation) const;
    void writeAdvanced(const StreamedCompilation& compilation);
    // Adds the advanced output and, once every category is final, the
    // summary message of `compilation` and the advanced text.
    ConversionResult complete(ConversionResult regular, StreamedCompilation& compilation, std::string advancedText);

    // Hands `result` over as the client takes it: the placeholder of a
    // result with no entry left goes to the client the way entries go (and
    // an advanced output wanted only for its counts to nowhere).
    static ConversionResult deliver(ConversionResult result, const ConversionSettings& settings);

private:
    const ConversionSettings& settings_;
    BlockerEntryEncoder::TextSink convertedSink_;
    BlockerEntryEncoder::TextSink advancedSink_;
    Distributor distributor_;
    std::optional<Distributor::AdvancedOutput> advanced_;
};

} // namespace velmora
