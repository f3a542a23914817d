/*
 * Reads the options and the client once, so that every stage works from the same answers. With no
 * client in the options, one shared client that takes nothing stands in, and no stage has to test
 * for null.
 */
#include "ContentBlockerConverter/Pipeline/ConversionSettings.h"

#include "ContentBlockerConverter/Support/Logger.h"

namespace velmora {
namespace {

ConversionClient& clientOf(const ConversionOptions& options)
{
    static ConversionClient nobody;
    return options.client ? *options.client : nobody;
}

} // namespace

// Members are set in the order the header declares them, and countsAdvancedOnly reads advancedJson
// and advancedOutput: keep it declared after both.
ConversionSettings::ConversionSettings(const ConversionOptions& options)
    : options(options)
    , client(clientOf(options))
    , advancedJson(options.advancedBlocking && options.advancedBlockingFormat == AdvancedBlockingFormat::json)
    , advancedText(options.advancedBlocking && options.advancedBlockingFormat == AdvancedBlockingFormat::txt)
    , writesConverted(client.writesConverted())
    , advancedOutput(client.advancedOutput())
    , countsAdvancedOnly(advancedJson && advancedOutput == ConversionClient::AdvancedOutput::counted && !options.maxJsonSizeBytes)
    , observesFailures(client.observesFailures())
    , logs(Logger::isEnabled())
    , spill(client.spillFile())
{
}

Compiler::Session::FailureObserver ConversionSettings::failureObserver() const
{
    if (!observesFailures)
        return nullptr;
    // Captures the client itself, not the settings, so the observer depends only on the client's
    // lifetime.
    return [&client = client](std::size_t lineIndex, std::string_view text, std::string_view error) { client.ruleFailed(lineIndex, text, error); };
}

} // namespace velmora
