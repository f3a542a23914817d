// The advanced-blocking engine from its input: ContentBlockerContainer
// loadJson and getBlockerData, and the engine built over the same rules.
//
// Input: byte 0 bit 0 clear: the rest is the advanced-blocking JSON itself;
// set: the rest is a filter list, converted with advanced blocking first
// (so the engine sees what the converter really writes). Addresses to look
// up may follow the first NUL byte, one per line.

#include "EngineSupport.h"

#include "ContentBlockerConverter/ContentBlockerConverter.h"

using namespace velmora;

namespace {

// Loaded before the fuzz input, so that a failed load can be seen to keep
// what was there.
constexpr std::string_view kFirstRules = R"([{"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"css-inject","css":"#ad { display: none }"}}])";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Bytes bytes(data, size);
    const std::uint8_t mode = bytes.byte();
    std::string_view rest = bytes.rest();
    std::string_view addressText;
    if (std::size_t nul = rest.find('\0'); nul != std::string_view::npos) {
        addressText = rest.substr(nul + 1);
        rest = rest.substr(0, nul);
    }

    std::string json(rest);
    if (mode & 1) {
        const std::vector<std::string> lines = fuzz::splitLines(rest);
        ConversionResult result = ContentBlockerConverter().convertArray(lines,
            { .safariVersion = SafariVersion::safari16_4(), .optimize = (mode & 2) != 0, .advancedBlocking = true });
        fuzz::checkConversionResult(result, SafariVersion::safari16_4(), true, AdvancedBlockingFormat::json, std::nullopt);
        json = result.advancedBlocking.value_or("[]");
    }

    ContentBlockerContainer container;
    fuzz::require(container.loadJson(kFirstRules).has_value(), "the fixed rules load");
    const std::vector<BlockerRule> before = container.blockerRules();
    const NetworkEngine indexBefore = container.networkEngine();
    auto loaded = container.loadJson(json);
    if (mode & 1)
        fuzz::require(loaded.has_value(), "the converter's advanced JSON loads", loaded ? std::string() : describe(loaded.error()));
    if (!loaded) {
        fuzz::require(!describe(loaded.error()).empty(), "a load failure has a text");
        fuzz::require(container.blockerRules() == before && container.networkEngine() == indexBefore, "a failed load changes nothing");
        return 0;
    }
    fuzz::checkIndex(container);
    const std::vector<Url> urls = fuzz::addressesFor(addressText, container);
    for (const Url& url : urls)
        fuzz::checkAnswer(container.getBlockerData(url).toJson());

    auto engine = ContentBlockerEngine::create(json);
    fuzz::require(engine.has_value(), "an engine is built from JSON that loads");
    fuzz::checkEngine(*engine, urls);
    return 0;
}
