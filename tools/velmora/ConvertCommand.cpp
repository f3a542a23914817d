#include "Commands.h"

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "ContentBlockerConverter/Support/Logger.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

namespace velmora::cli {
namespace {

struct ConvertOptions {
    std::string input = "-";
    std::string safariVersion = "16.4";
    bool optimize = false;
    bool advancedBlocking = false;
    std::string advancedFormat = "json";
    std::string maxJsonSize;
    std::string output;
    std::string advancedOutput;
    bool resultJson = false;
    bool verbose = false;
    bool explain = false;
    bool trusted = false;
};

// Accepts only a plain number that uses up the whole text: "16.4" gives 16.4, while "16.4b", "
// 16.4" and an empty text are refused.
double parseVersion(const std::string& text)
{
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan" as doubles, hence the isfinite test. The range test
    // keeps negative and absurdly large values from reaching SafariVersion.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0 || value > 1e6)
        throw UsageError("invalid --safari-version: " + text);
    return value;
}

// Empty text gives nullopt, which is different from "0", a limit of zero bytes. A suffix such as
// "10k", a negative number or one too large for 64 bits throws.
std::optional<std::int64_t> parseMaxJsonSize(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        throw UsageError("invalid --max-json-size: " + text);
    return value;
}

// Takes the conversion's outputs as the command writes them: the JSON into
// its file as it is written, the advanced JSON too (or only counted, when
// no file keeps it), the failures explained on standard error; the input
// is let go once read.
class ConvertClient final : public ConversionClient {
public:
    ConvertClient(const ConvertOptions& options, std::function<void()> releaseInput, OutputFile* output, OutputFile* advancedOutput, SpillFile* spill)
        : options_(options), releaseInput_(std::move(releaseInput)), output_(output), advancedOutput_(advancedOutput), spill_(spill)
    {
    }

    bool writesConverted() const override { return output_; }
    void writeConverted(std::string_view text) override { output_->write(text); }
    AdvancedOutput advancedOutput() const override
    {
        if (advancedOutput_)
            return AdvancedOutput::written;
        return output_ && options_.advancedOutput.empty() ? AdvancedOutput::counted : AdvancedOutput::inResult;
    }
    void writeAdvanced(std::string_view text) override
    {
        advancedOutput_->write(text);
        advancedWritten_ = true;
    }
    SpillFile* spillFile() const override { return spill_; }
    void didReadRules() override { releaseInput_(); }
    bool observesFailures() const override { return options_.explain; }
    void ruleFailed(std::size_t lineIndex, std::string_view text, std::string_view error) override
    {
        std::cerr << "line " << (lineIndex + 1) << ": " << text << ": " << error << '\n';
    }

    bool advancedWritten() const { return advancedWritten_; }

private:
    const ConvertOptions& options_;
    std::function<void()> releaseInput_;
    OutputFile* output_;
    OutputFile* advancedOutput_;
    SpillFile* spill_;
    bool advancedWritten_ = false;
};

int runConvert(const ConvertOptions& options)
{
    SafariVersion version = SafariVersion::fromNumber(parseVersion(options.safariVersion));
    auto format = advancedBlockingFormat(options.advancedFormat);
    if (!format)
        throw UsageError("invalid --advanced-format: " + options.advancedFormat + " (expected json or txt)");
    std::optional<std::int64_t> maxJsonSize = parseMaxJsonSize(options.maxJsonSize);
    if (options.verbose)
        Logger::enableStandardError();

    const InputText input(options.input);
    // The list's memory is let go on a thread of its own once its rules are
    // read, while the outputs are finished and written on this one.
    std::jthread releasing;
    auto releaseInput = [&] {
        try {
            releasing = std::jthread([&] { input.release(); });
        } catch (const std::system_error&) {
            input.release();
        }
    };

    // The JSON goes to its file while it is written, unless the whole
    // result is wanted as one object.
    std::optional<OutputFile> output;
    if (!options.resultJson)
        output.emplace(options.output);
    // The advanced JSON goes to its file as it is written too, unless that
    // is a device or a pipe, which the main output may be writing to; with
    // no file named, nothing would keep it: it is only counted, for the
    // summary.
    std::optional<OutputFile> advancedOutput;
    if (output && !options.advancedOutput.empty() && *format == AdvancedBlockingFormat::json) {
        advancedOutput.emplace(options.advancedOutput);
        if (!advancedOutput->isReplacement())
            advancedOutput.reset();
    }
    // The blocking entries, which follow element hiding in the output, are
    // set aside in an unnamed file beside it until their turn comes.
    std::unique_ptr<SpillFile> spill = output ? SpillFile::create(output->scratchFolder()) : nullptr;
    ConvertClient client(options, releaseInput, output ? &*output : nullptr, advancedOutput ? &*advancedOutput : nullptr, spill.get());
    // A long list is made into rules on every processor the command may
    // run on (at most eight).
    const ThreadExecutor threads;
    ConversionResult result = ContentBlockerConverter().convertText(input.text(),
        {
            .safariVersion = version,
            .optimize = options.optimize,
            .advancedBlocking = options.advancedBlocking || !options.advancedOutput.empty(),
            .advancedBlockingFormat = *format,
            .maxJsonSizeBytes = maxJsonSize,
            .trustedLines = options.trusted ? TrustedLines::all() : TrustedLines::none(),
            .executor = &threads,
            .client = &client,
        });
    // Emptying the file the entries were set aside in takes about as long
    // as putting the output in place: the two are done at once.
    std::jthread closing;
    try {
        closing = std::jthread([set = std::move(spill)] { });
    } catch (const std::system_error&) {
        // Let go here, with the lambda that held it.
    }

    // The advanced output first: a failure to write it must not leave a
    // fresh main output that looks complete.
    if (advancedOutput) {
        if (!client.advancedWritten())
            advancedOutput->write(result.advancedBlocking.value_or("[]"));
        advancedOutput->commit();
    } else if (!options.advancedOutput.empty()) {
        if (*format == AdvancedBlockingFormat::txt)
            writeOutput(options.advancedOutput, result.advancedBlockingText.value_or(""));
        else
            writeOutput(options.advancedOutput, result.advancedBlocking.value_or("[]"));
    }
    if (options.resultJson) {
        writeOutput(options.output, result.toJson(), "\n");
    } else {
        if (options.output.empty())
            output->write("\n");
        output->commit();
        std::cerr << result.message << '\n';
    }
    return 0;
}

} // namespace

CommandAction addConvertCommand(CLI::App& app)
{
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* command = app.add_subcommand("convert", "Convert a filter list into content-blocker JSON");
    command->add_option("file", options->input, "Filter list to read, or - for standard input")->capture_default_str();
    command->add_option("--safari-version", options->safariVersion, "Target Safari version")->capture_default_str();
    command->add_flag("--optimize", options->optimize, "Drop wide element-hiding entries");
    command->add_flag("--advanced-blocking", options->advancedBlocking, "Produce the advanced-blocking output");
    command->add_option("--advanced-format", options->advancedFormat, "Advanced output form: json or txt")->capture_default_str();
    command->add_option("--max-json-size", options->maxJsonSize, "Byte limit for each JSON text");
    command->add_option("--output,-o", options->output, "Write the output here instead of standard output");
    command->add_option("--advanced-output", options->advancedOutput,
        "Write the advanced-blocking output here (implies --advanced-blocking); JSON is what \"engine build\" reads");
    command->add_flag("--result-json", options->resultJson, "Write the whole conversion result as JSON");
    command->add_flag("--verbose", options->verbose, "Send the diagnostic log to standard error");
    command->add_flag("--explain", options->explain, "Print why each failed rule was dropped");
    command->add_flag("--trusted", options->trusted,
        "The list comes from a trusted source: keep its script rules and trusted-only scriptlets (dropped otherwise)");
    return [options] { return runConvert(*options); };
}

} // namespace velmora::cli
