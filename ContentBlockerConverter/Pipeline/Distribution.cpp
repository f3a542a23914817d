/*
 * Turns the finished categories into the two outputs. The constructor picks a sink for each output
 * and hands the distributor pointers to them; a null pointer means the text stays in the result.
 * The two write calls may overlap, but complete() must come after both, since it joins what they
 * left. deliver() stands apart: it passes on a result that is already made, without the
 * distributor.
 */
#include "ContentBlockerConverter/Pipeline/Distribution.h"

#include "ContentBlockerConverter/Pipeline/SummaryMessage.h"

namespace velmora {
namespace {

using AdvancedOutput = ConversionClient::AdvancedOutput;

BlockerEntryEncoder::TextSink convertedSinkFor(const ConversionSettings& settings)
{
    if (!settings.writesConverted)
        return nullptr;
    return [&client = settings.client](std::string_view text) { client.writeConverted(text); };
}

BlockerEntryEncoder::TextSink advancedSinkFor(const ConversionSettings& settings)
{
    switch (settings.advancedOutput) {
    case AdvancedOutput::inResult:
        return nullptr;
    case AdvancedOutput::written:
        return [&client = settings.client](std::string_view text) { client.writeAdvanced(text); };
    case AdvancedOutput::counted:
        // Drops the text it is given: entries are still encoded, so that a byte limit can be
        // applied, yet none are kept.
        return [](std::string_view) { };
    }
    return nullptr;
}

const BlockerEntryEncoder::TextSink* present(const BlockerEntryEncoder::TextSink& sink)
{
    return sink ? &sink : nullptr;
}

} // namespace

// The distributor is given the addresses of the two sinks, so they are declared before it and the
// class cannot be copied.
Distribution::Distribution(const ConversionSettings& settings)
    : settings_(settings)
    , convertedSink_(convertedSinkFor(settings))
    , advancedSink_(advancedSinkFor(settings))
    , distributor_(settings.options.safariVersion.rulesLimit(), settings.advancedJson, settings.options.maxJsonSizeBytes, present(convertedSink_),
          present(advancedSink_))
{
}

ConversionResult Distribution::writeRegular(const StreamedCompilation& compilation) const
{
    return distributor_.writeRegular(compilation);
}

void Distribution::writeAdvanced(const StreamedCompilation& compilation)
{
    advanced_ = settings_.countsAdvancedOnly ? distributor_.countAdvanced(compilation) : distributor_.writeAdvanced(compilation);
}

ConversionResult Distribution::complete(ConversionResult result, StreamedCompilation& compilation, std::string advancedText)
{
    // Reads advanced_ without a test and moves it out, so writeAdvanced() must have run, and
    // complete() can be called only once for it.
    distributor_.addAdvanced(result, std::move(*advanced_));
    compilation.lists.message = summaryMessage(compilation);
    result.message = compilation.lists.message;
    if (settings_.advancedText)
        result.advancedBlockingText = std::move(advancedText);
    return result;
}

ConversionResult Distribution::deliver(ConversionResult result, const ConversionSettings& settings)
{
    if (settings.writesConverted && !result.converted.empty()) {
        settings.client.writeConverted(result.converted);
        result.converted.clear();
    }
    if (settings.advancedJson && result.advancedBlocking) {
        if (settings.advancedOutput == AdvancedOutput::counted) {
            // Empties the string but leaves the optional set, so the result still has an advanced
            // output.
            result.advancedBlocking->clear();
        } else if (settings.advancedOutput == AdvancedOutput::written && !result.advancedBlocking->empty()) {
            settings.client.writeAdvanced(*result.advancedBlocking);
            result.advancedBlocking->clear();
        }
    }
    return result;
}

} // namespace velmora
