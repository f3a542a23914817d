// Content-blocker JSON encoding of a full-size list (150,000 entries, the
// larger browser limit), reported as output bytes per second. The floor
// copies the same output from pre-built entry texts into one buffer: what
// appending alone costs.

#include "ContentBlockerConverter/Entries/BlockerEntryEncoder.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace velmora::bench {
namespace {

constexpr int kEntryCount = 150000;

// Names look like news42.co.uk. Draws use % on the generator, whose sequence the standard fixes; a
// distribution's results may differ between libraries. Adding, removing or reordering draws
// changes the entries that follow.
std::string domainName(std::mt19937& random)
{
    static const char* const kWords[] = { "news", "shop", "video", "sport", "tech", "daily", "media", "cloud", "stream", "portal" };
    static const char* const kZones[] = { "com", "net", "org", "de", "co.uk", "fr", "io" };
    std::string name = kWords[random() % std::size(kWords)];
    name += std::to_string(random() % 5000);
    name += '.';
    name += kZones[random() % std::size(kZones)];
    return name;
}

// A star before the name, as in *news42.com, makes a content-blocker domain condition cover
// subdomains too. Names are drawn independently, so a list can repeat one.
std::vector<std::string> domains(std::mt19937& random, int count, bool withSubdomains)
{
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i)
        list.push_back((withSubdomains ? "*" : "") + domainName(random));
    return list;
}

// A mix shaped like a converted EasyList + EasyPrivacy: mostly URL blocking
// with resource types and third-party or domain conditions, element hiding
// with selectors (some with quotes to escape) and document exceptions.
std::vector<BlockerEntry> syntheticEntries()
{
    static const std::vector<std::vector<std::string>> kResourceTypes = {
        { "image" },
        { "script" },
        { "image", "style-sheet", "script", "font", "media", "raw", "document" },
        { "raw" },
        { "document" },
    };
    static const char* const kSelectors[] = {
        ".ad-banner",
        "#sidebar-ads > div",
        "div[id^=\"div-gpt-ad\"]",
        "a[href*=\"doubleclick.net\"]",
        ".sponsored-post, .promoted-content",
        "iframe[src*=\"/ads/\"]",
    };

    std::mt19937 random(20240615);
    std::vector<BlockerEntry> entries;
    entries.reserve(kEntryCount);
    for (int i = 0; i < kEntryCount; ++i) {
        BlockerEntry entry;
        // kind runs from 0 to 99: below 55 blocks, 55 to 89 hides elements, 90 and up makes an
        // exception, so about 82,500, 52,500 and 15,000 of the 150,000 entries.
        const unsigned kind = random() % 100;
        if (kind < 55) {
            // The filter text holds four single backslashes, which JSON must double, so blocking
            // entries exercise escaping as well as the quoted selectors do.
            entry.trigger.urlFilter = "^[^:]+://+([^:/]+\\.)?" + domainName(random) + "\\/ads\\/banner[0-9]+\\.";
            entry.action.type = EntryActionType::block;
            entry.trigger.resourceType = kResourceTypes[random() % kResourceTypes.size()];
            if (random() % 2)
                entry.trigger.loadType = std::vector<std::string> { "third-party" };
            // About a quarter get if-domain, and 3/4 of 1/8, roughly 9%, get unless-domain. The
            // else keeps the two apart, since a WebKit trigger may not carry both.
            if (random() % 4 == 0)
                entry.trigger.ifDomain = domains(random, 1 + random() % 3, true);
            else if (random() % 8 == 0)
                entry.trigger.unlessDomain = domains(random, 1 + random() % 2, true);
        } else if (kind < 90) {
            entry.trigger.urlFilter = ".*";
            entry.action.type = EntryActionType::cssDisplayNone;
            std::string selector = kSelectors[random() % std::size(kSelectors)];
            // The count is drawn once, giving one to three table entries joined by commas; the
            // same one can be picked again.
            for (unsigned extra = random() % 3; extra > 0; --extra)
                selector.append(", ").append(kSelectors[random() % std::size(kSelectors)]);
            entry.action.selector = std::move(selector);
            // Two in three hiding entries get one to four domains; the rest have no domain
            // condition.
            if (random() % 3)
                entry.trigger.ifDomain = domains(random, 1 + random() % 4, true);
        } else {
            entry.trigger.urlFilter = ".*";
            entry.action.type = EntryActionType::ignorePreviousRules;
            entry.trigger.ifDomain = domains(random, 1, true);
            if (random() % 2)
                entry.trigger.loadContext = std::vector<std::string> { "top-frame" };
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

const std::vector<BlockerEntry>& entries()
{
    // Built on the first call and then shared, so the benchmarks work on identical entries and
    // their figures can be compared.
    static const std::vector<BlockerEntry> list = syntheticEntries();
    return list;
}

void BM_EncodeEntries(benchmark::State& state)
{
    const std::vector<BlockerEntry>& list = entries(); // built outside the timed loop
    const BlockerEntryEncoder encoder;
    std::size_t bytes = 0;
    for (auto _ : state) {
        BlockerEntryEncoder::Result result = encoder.encode(list);
        bytes = result.json.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["entries"] = static_cast<double>(list.size());
    state.counters["output_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeEntries)->Unit(benchmark::kMillisecond);

// A byte limit that cuts near the end: every entry is measured against it.
void BM_EncodeEntriesUnderByteLimit(benchmark::State& state)
{
    const std::vector<BlockerEntry>& list = entries();
    const BlockerEntryEncoder encoder;
    // One unlimited encoding, before the timed loop, sets the limit: 50,000,000 bytes would give
    // 45,000,000. Multiplying before dividing keeps the integer rounding to less than one byte.
    const auto limit = static_cast<std::int64_t>(encoder.encode(list).json.size() * 9 / 10);
    std::size_t bytes = 0;
    int count = 0;
    for (auto _ : state) {
        BlockerEntryEncoder::Result result = encoder.encode(list, limit);
        bytes = result.json.size();
        count = result.count;
        benchmark::DoNotOptimize(result);
    }
    // The count comes from the encoder's result, not from list.size(), because the limit leaves
    // entries out.
    state.counters["entries"] = count;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeEntriesUnderByteLimit)->Unit(benchmark::kMillisecond);

void BM_FloorCopyEncodedEntries(benchmark::State& state)
{
    std::vector<std::string> texts;
    // Two bytes for the brackets, then one per entry for a comma. The last entry has no comma, so
    // two texts of 10 bytes reserve 24 and fill 23, and out does not reallocate while it is
    // filled.
    std::size_t total = 2;
    for (const BlockerEntry& entry : entries()) {
        std::string text;
        // Entry texts come from the encoder itself and are made before timing, leaving the loop
        // with one allocation and the copying.
        BlockerEntryEncoder::appendEntry(text, entry);
        total += text.size() + 1;
        texts.push_back(std::move(text));
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out;
        out.reserve(total);
        out.push_back('[');
        for (const std::string& text : texts) {
            if (out.size() > 1)
                out.push_back(',');
            out.append(text);
        }
        out.push_back(']');
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_FloorCopyEncodedEntries)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora::bench

BENCHMARK_MAIN();
