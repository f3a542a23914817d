// The advanced-blocking engine over real lists (uBlock's filters.min.txt and
// EasyList): load, restore from the stored form, and per-address lookups
// without and with the answer cache, over the two fixtures of
// EngineFixtures.h.
// Addresses: a few thousand, made from the hosts of the lists' cosmetic and
// network rules and the paths of their network rules, with a fixed seed.
//
// Lookup benchmarks report the mean per lookup as their time and the median
// and 99th percentile of single lookups as counters (ns).

#include "EngineFixtures.h"

#include "ContentBlockerEngine/ContentBlockerEngine.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <unistd.h>

namespace velmora::bench {
namespace {

// ---- Addresses ---------------------------------------------------------------

bool isHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool isPathCharacter(char c)
{
    return isHostCharacter(c) || c == '/' || c == '_' || (c >= 'A' && c <= 'Z');
}

std::vector<std::string> makeAddresses(std::size_t count)
{
    std::set<std::string> cosmeticHosts;
    std::set<std::string> networkHosts;
    std::set<std::string> paths;
    for (std::string_view line : lines()) {
        if (std::size_t marker = line.find("##"); marker != std::string_view::npos && marker > 0) {
            std::string_view list = line.substr(0, marker);
            for (std::size_t start = 0; start < list.size();) {
                std::size_t comma = std::min(list.find(',', start), list.size());
                std::string_view host = list.substr(start, comma - start);
                if (!host.empty() && std::all_of(host.begin(), host.end(), isHostCharacter) && host.find('.') != std::string_view::npos)
                    cosmeticHosts.emplace(host);
                start = comma + 1;
            }
        } else if (line.starts_with("||")) {
            std::size_t end = 2;
            while (end < line.size() && isHostCharacter(line[end]))
                ++end;
            if (end > 4 && line.substr(2, end - 2).find('.') != std::string_view::npos)
                networkHosts.emplace(line.substr(2, end - 2));
        } else if (line.starts_with('/') && line.size() > 4) {
            std::size_t end = 1;
            while (end < line.size() && isPathCharacter(line[end]))
                ++end;
            if (end > 4)
                paths.emplace(line.substr(0, end));
        }
    }
    std::vector<std::string> hostsWithRules(cosmeticHosts.begin(), cosmeticHosts.end());
    std::vector<std::string> otherHosts(networkHosts.begin(), networkHosts.end());
    std::vector<std::string> pathList(paths.begin(), paths.end());
    pathList.push_back("/");
    pathList.push_back("/index.html");

    std::mt19937 random(20240611);
    auto pick = [&random](const std::vector<std::string>& from) -> const std::string& {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    std::vector<std::string> addresses;
    std::set<std::string> seen;
    while (addresses.size() < count) {
        int kind = std::uniform_int_distribution<int>(0, 9)(random);
        std::string address = "https://";
        if (kind < 3)
            address += "www.";
        address += kind < 6 ? pick(hostsWithRules) : pick(otherHosts);
        address += pick(pathList);
        if (kind % 3 == 0)
            address += "?id=" + std::to_string(random() % 100000);
        if (seen.insert(address).second)
            addresses.push_back(std::move(address));
    }
    return addresses;
}

const std::vector<Url>& addresses()
{
    static const std::vector<Url> urls = [] {
        std::vector<Url> parsed;
        for (const std::string& text : makeAddresses(5000))
            if (std::optional<Url> url = Url::parse(text))
                parsed.push_back(std::move(*url));
        return parsed;
    }();
    return urls;
}

const std::string& fixture(std::int64_t which)
{
    return engineFixture(which);
}

const char* fixtureName(std::int64_t which)
{
    return engineFixtureName(which);
}

void describeFixture(benchmark::State& state)
{
    state.SetLabel(fixtureName(state.range(0)));
    state.counters["json_MB"] = static_cast<double>(fixture(state.range(0)).size()) / 1e6;
}

// ---- Benchmarks --------------------------------------------------------------

void BM_Load(benchmark::State& state)
{
    const std::string& json = fixture(state.range(0));
    std::size_t rules = 0;
    for (auto _ : state) {
        auto engine = ContentBlockerEngine::create(json);
        rules = engine->contentBlockerContainer().blockerRules().size();
        benchmark::DoNotOptimize(engine);
    }
    describeFixture(state);
    state.counters["rules"] = static_cast<double>(rules);
}

void BM_Restore(benchmark::State& state)
{
    const std::string stored = ContentBlockerEngine::create(fixture(state.range(0)))->serialize();
    for (auto _ : state) {
        auto engine = ContentBlockerEngine::restore(stored);
        benchmark::DoNotOptimize(engine);
    }
    describeFixture(state);
    state.counters["stored_MB"] = static_cast<double>(stored.size()) / 1e6;
}

// What a web process pays to open the engine's image (memory-mapped, no
// rule parsed): beside BM_Restore, the JSON form's restore.
void BM_OpenImage(benchmark::State& state)
{
    const std::string image = ContentBlockerEngine::create(fixture(state.range(0)))->image();
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()) + ".image");
    std::ofstream(file, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    for (auto _ : state) {
        auto engine = ContentBlockerEngine::openImage(file);
        benchmark::DoNotOptimize(engine);
    }
    std::filesystem::remove(file);
    describeFixture(state);
    state.counters["image_MB"] = static_cast<double>(image.size()) / 1e6;
}

void BM_Serialize(benchmark::State& state)
{
    auto engine = ContentBlockerEngine::create(fixture(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(engine->serialize());
    describeFixture(state);
}

void reportPercentiles(benchmark::State& state, std::vector<double>& samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_ns"] = samples[samples.size() / 2];
    state.counters["p99_ns"] = samples[samples.size() * 99 / 100];
}

// One lookup per iteration (the shared answer, as a host takes it), cycling
// through `urls`; each lookup's time in nanoseconds goes to `samples`.
// Returns the answers' total size.
std::size_t timeLookups(benchmark::State& state, ContentBlockerEngine& engine, const std::vector<Url>& urls, std::vector<double>& samples)
{
    std::size_t next = 0;
    std::size_t answerBytes = 0;
    for (auto _ : state) {
        const Url& url = urls[next];
        next = next + 1 == urls.size() ? 0 : next + 1;
        auto start = std::chrono::steady_clock::now();
        AnswerCache::Answer answer = engine.answer(url);
        auto end = std::chrono::steady_clock::now();
        answerBytes += answer->size();
        samples.push_back(std::chrono::duration<double, std::nano>(end - start).count());
    }
    return answerBytes;
}

// Every lookup misses: the addresses are visited in a cycle longer than the
// cache, so the least recently used one is always gone (this includes the
// cache probe, the insertion and an eviction, as in a host).
void BM_LookupUncached(benchmark::State& state)
{
    auto engine = ContentBlockerEngine::create(fixture(state.range(0)));
    const std::vector<Url>& urls = addresses();
    std::vector<double> samples;
    samples.reserve(urls.size() * 8);
    std::size_t answerBytes = timeLookups(state, *engine, urls, samples);
    reportPercentiles(state, samples);
    describeFixture(state);
    state.counters["addresses"] = static_cast<double>(urls.size());
    state.counters["answer_bytes"] = benchmark::Counter(static_cast<double>(answerBytes), benchmark::Counter::kAvgIterations);
    state.counters["computed_share"] = static_cast<double>(engine->computedAnswerCount()) / static_cast<double>(state.iterations());
}

// Lookups on an engine opened from its image, each address new to it: the
// rules a lookup needs are read from the image as it goes.
void BM_LookupUncachedImage(benchmark::State& state)
{
    const std::string image = ContentBlockerEngine::create(fixture(state.range(0)))->image();
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()) + ".image");
    std::ofstream(file, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    auto engine = ContentBlockerEngine::openImage(file);
    std::filesystem::remove(file);
    const std::vector<Url>& urls = addresses();
    std::vector<double> samples;
    samples.reserve(urls.size() * 8);
    benchmark::DoNotOptimize(timeLookups(state, *engine, urls, samples));
    reportPercentiles(state, samples);
    describeFixture(state);
}

// Every lookup hits: 1000 addresses, all in the cache.
void BM_LookupCached(benchmark::State& state)
{
    auto engine = ContentBlockerEngine::create(fixture(state.range(0)));
    const std::vector<Url> urls(addresses().begin(), addresses().begin() + std::min<std::size_t>(1000, addresses().size()));
    for (const Url& url : urls)
        engine->getData(url);
    std::vector<double> samples;
    benchmark::DoNotOptimize(timeLookups(state, *engine, urls, samples));
    reportPercentiles(state, samples);
    describeFixture(state);
    state.counters["computed_share"] = static_cast<double>(engine->computedAnswerCount() - urls.size()) / static_cast<double>(state.iterations());
}

// What the host pays before a lookup: parsing the address.
void BM_UrlParse(benchmark::State& state)
{
    std::vector<std::string> texts;
    for (const Url& url : addresses())
        texts.push_back(url.absoluteString());
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Url::parse(texts[next]));
        next = next + 1 == texts.size() ? 0 : next + 1;
    }
}

BENCHMARK(BM_Load)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Restore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_OpenImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LookupUncachedImage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Serialize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupUncached)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupCached)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UrlParse)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmora::bench

BENCHMARK_MAIN();
