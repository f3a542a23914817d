// A whole list through ContentBlockerConverter::convertArray, with options
// taken from the input, checking the properties of every result.
//
// Input: byte 0 picks the browser version; byte 1 holds the switches (bit 0
// optimize, bit 1 advanced blocking, bit 2 "txt" format, bit 3 byte limit,
// bit 4 a negative one); bytes 2-3 the byte limit (big-endian); with bit 5
// of the switches, eight more bytes give the version as any double; the rest
// is the list, one rule per line. With bit 6, the list is converted from its
// text as well, and with a client that hears of every failure (the
// scriptlets are then held to the end instead of finished with the
// exceptions gathered ahead), both of which must give the same result. With
// bit 7, it is converted
// from a copy of its text that is overwritten once the converter says it
// has read it, counting the advanced output only: all but the advanced
// JSON (then empty) must stay the same.
// The list is not trusted: its advanced JSON must hold no script and no
// trusted-only scriptlet, and every style in it must pass the CSS checks.
// The converted entries in the form the app compiles (merged hiding
// selectors included) must pass the same checks, with no more than twice
// as many entries.

#include "FuzzSupport.h"

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "ContentBlockerConverter/CosmeticRules/CssSafety.h"
#include "ContentBlockerConverter/CosmeticRules/ScriptTrust.h"
#include "Velmora/Platform/CompiledForm.h"

#include <algorithm>
#include <bit>
#include <string>

using namespace velmora;

namespace {

// What an untrusted list's advanced entries may not do.
void checkUntrustedEntries(std::string_view json)
{
    const nlohmann::json entries = nlohmann::json::parse(json, nullptr, false);
    if (!entries.is_array())
        return; // checkConversionResult has said so
    for (const nlohmann::json& entry : entries) {
        const nlohmann::json& action = entry["action"];
        const std::string type = action.value("type", "");
        fuzz::requireOfEntry(type != "script", "an untrusted list runs no script", entry);
        if (type == "scriptlet")
            fuzz::requireOfEntry(!isTrustedOnlyScriptlet(action.value("scriptlet", "")), "an untrusted list calls no trusted-only scriptlet", entry);
        if (type == "css-inject")
            fuzz::requireOfEntry(!CheckedCss::injection(action.value("css", "")), "injected CSS passes the checks", entry);
        // Extended CSS is a selector to hide, or a selector with its own
        // declarations (a ":style()" rule), which passes as an injection.
        if (type == "css-extended") {
            const std::string css = action.value("css", "");
            fuzz::requireOfEntry(!CheckedCss::selector(css) || !CheckedCss::injection(css), "an extended selector passes the checks", entry);
        }
        if (type == "css-display-none")
            fuzz::requireOfEntry(!CheckedCss::selector(action.value("selector", "")), "a hiding selector passes the checks", entry);
    }
}

// Counts the advanced output without writing it, and overwrites the text
// once told it has been read.
class CountingClient final : public ConversionClient {
public:
    explicit CountingClient(std::string& text) : text_(text) { }
    AdvancedOutput advancedOutput() const override { return AdvancedOutput::counted; }
    void didReadRules() override { std::fill(text_.begin(), text_.end(), '#'); }

private:
    std::string& text_;
};

// The converted entries in the form they are compiled in.
void checkCompiledForm(std::string_view json)
{
    nlohmann::json entries = nlohmann::json::parse(json, nullptr, false);
    if (!entries.is_array())
        return;
    const std::size_t converted = entries.size();
    rewriteForCompiling(entries);
    fuzz::require(entries.size() <= 2 * converted, "the compiled form at most doubles the entries");
    checkUntrustedEntries(entries.dump());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Bytes bytes(data, size);
    SafariVersion version = fuzz::versionFrom(bytes.byte());
    const std::uint8_t switches = bytes.byte();
    const std::int64_t limitValue = (static_cast<std::int64_t>(bytes.byte()) << 8) | bytes.byte();
    const bool optimize = switches & 1;
    const bool advancedBlocking = switches & 2;
    const AdvancedBlockingFormat format = (switches & 4) ? AdvancedBlockingFormat::txt : AdvancedBlockingFormat::json;
    std::optional<std::int64_t> maxJsonSizeBytes;
    if (switches & 8)
        maxJsonSizeBytes = (switches & 16) ? -limitValue : limitValue;

    if (switches & 32) {
        // Any version number at all, NaN and infinities included.
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | bytes.byte();
        version = SafariVersion::fromNumber(std::bit_cast<double>(bits));
    }

    const std::vector<std::string> lines = fuzz::splitLines(bytes.rest());
    ContentBlockerConverter converter;
    const ContentBlockerConverter::Options options {
        .safariVersion = version,
        .optimize = optimize,
        .advancedBlocking = advancedBlocking,
        .advancedBlockingFormat = format,
        .maxJsonSizeBytes = maxJsonSizeBytes,
    };
    ConversionResult result = converter.convertArray(lines, options);
    fuzz::checkConversionResult(result, version, advancedBlocking, format, maxJsonSizeBytes);
    checkUntrustedEntries(result.converted);
    checkCompiledForm(result.converted);
    if (result.advancedBlocking)
        checkUntrustedEntries(*result.advancedBlocking);
    if (switches & 64) {
        const ConversionResult fromText = converter.convertText(bytes.rest(), options);
        fuzz::require(fromText == result, "the text gives what its lines give");
        FailureReporter reporter([](std::size_t, std::string_view, std::string_view) { });
        ContentBlockerConverter::Options reported = options;
        reported.client = &reporter;
        fuzz::require(converter.convertArray(lines, reported) == result, "with its failures reported, the list gives the same result");
    }
    if (switches & 128) {
        std::string text(bytes.rest());
        CountingClient client(text);
        ContentBlockerConverter::Options counting = options;
        counting.client = &client;
        ConversionResult counted = converter.convertText(text, counting);
        if (advancedBlocking && format == AdvancedBlockingFormat::json) {
            fuzz::require(counted.advancedBlocking.has_value() == result.advancedBlocking.has_value(), "counted: advanced output present as before");
            fuzz::require(!counted.advancedBlocking || counted.advancedBlocking->empty(), "counted: no advanced JSON");
            counted.advancedBlocking = result.advancedBlocking;
        }
        fuzz::require(counted == result, "counted, and read once: the same result");
    }
    return 0;
}
