// Conversions and engine lookups running at once, each test from a cold
// start: the process-wide tables built on first use (the shared foreign-
// syntax converter, the prefix matcher, the shortcut expressions), the
// engine's compiled url-filters and its answer cache are first touched by
// several threads together. ctest runs every test in its own process; the
// ThreadSanitizer build (VELMORA_SANITIZE=thread) runs them with the label
// "concurrency".

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "ContentBlockerEngine/ContentBlockerEngine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <thread>

namespace velmora {
namespace {

// Every stage of the converter: foreign syntax (scriptlets, snippets,
// :style(), denyallow), network options and patterns, non-ASCII domains,
// element hiding with exceptions, extended CSS, scripts, badfilter.
const std::vector<std::string> kList = {
    "||ads.example.com^",
    "||tracker.example.net^$third-party,script",
    "|https://metrics.example.com/collect?",
    "/ad-frame/*$subdocument,domain=news.example.com|~old.news.example.com",
    "/\\/ads\\/[a-z]+\\.js/$script",
    "||fonts.example.com^$font,important",
    "@@||partner.example.com^$document",
    "@@||shop.example.com^$elemhide",
    "@@||video.example.com^$jsinject",
    "||example.net^$badfilter",
    "||example.net^",
    "*$script,domain=a.example|b.example,denyallow=cdn.example",
    "||ping.example.com^$ping",
    "||bücher.example^$image",
    "##.ad-banner",
    "###top-ad",
    "example.com,example.net##div[id^=\"promo-\"]",
    "~forum.example.com##.ad-slot",
    "example.com##.sidebar-ad",
    "example.com#@#.sidebar-ad",
    "bücher.example##.werbung",
    "[$path=/article]news.example.com##.inline-ad",
    "example.com#?#div:has(> a.ad)",
    "example.org##div:-abp-contains(Sponsored)",
    "example.com#$#.overlay { display: none !important; }",
    "example.com#%#window.adsbygoogle = [];",
    "example.com#%#//scriptlet('set-constant', 'ads.enabled', 'false')",
    "example.net##+js(set-constant, canShowAds, true)",
    "example.net#@#+js(set-constant, canShowAds, true)",
    "example.org##.banner:style(visibility: hidden)",
    "example.org#$#abort-on-property-read adsbygoogle",
};

struct Options {
    SafariVersion version;
    bool optimize;
    bool advancedBlocking;
    AdvancedBlockingFormat format;
};

const std::vector<Options> kOptions = {
    { SafariVersion::safari13(), false, false, AdvancedBlockingFormat::json },
    { SafariVersion::safari15(), true, true, AdvancedBlockingFormat::json },
    { SafariVersion::safari16_4(), false, true, AdvancedBlockingFormat::txt },
    { SafariVersion::safari16_4Plus(17.0), false, true, AdvancedBlockingFormat::json },
};

ConversionResult convert(const Options& options)
{
    return ContentBlockerConverter().convertArray(kList, options.version, options.optimize, options.advancedBlocking, options.format,
        std::nullopt, nullptr);
}

// Advanced entries of every type the engine answers with, filed under
// shortcuts, domains and the always-examined list.
constexpr std::string_view kAdvancedJson = R"json([
{"trigger":{"url-filter":".*","if-domain":["*example.com"]},"action":{"type":"script","script":"window.ads = [];"}},
{"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*example\\.org\\/article"},"action":{"type":"css-inject","css":"#ad { display: none }"}},
{"trigger":{"url-filter":"/banner\\d+\\.js/"},"action":{"type":"scriptlet","scriptlet":"abort-on-property-read","scriptletParam":"{\"name\":\"abort-on-property-read\",\"args\":[\"ads\"]}"}},
{"trigger":{"url-filter":".*","unless-domain":["*example.net"]},"action":{"type":"css-extended","css":"div:has(> a.ad) { display: none !important; }"}},
{"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*video\\.example\\.com"},"action":{"type":"ignore-previous-rules"}},
{"trigger":{"url-filter":"(invalid"},"action":{"type":"script","script":"never()"}},
{"trigger":{"url-filter":"tracker[0-9]+"},"action":{"type":"script","script":"track()"}}
])json";

std::vector<Url> addresses()
{
    std::vector<Url> urls;
    for (const char* text : { "https://example.com/", "https://www.example.org/article/1", "https://cdn.example.net/banner12.js",
             "https://video.example.com/watch", "https://a.b.example.com/tracker42?x=1", "about:blank", "https://example.org/" })
        urls.push_back(*Url::parse(text));
    return urls;
}

// Runs `work(i)` on `count` threads that start together.
template <typename Work>
void runTogether(int count, Work work)
{
    std::latch start(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            work(i);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

TEST(Concurrency, ConversionsFromColdStart)
{
    constexpr int threads = 8;
    std::vector<ConversionResult> results(threads);
    runTogether(threads, [&](int i) { results[i] = convert(kOptions[i % kOptions.size()]); });

    // The same conversions one after another, now that everything is warm.
    for (int i = 0; i < threads; ++i) {
        SCOPED_TRACE(i);
        const ConversionResult expected = convert(kOptions[i % kOptions.size()]);
        EXPECT_EQ(results[i], expected);
        EXPECT_GT(expected.convertedCount, 0);
    }
}

// A list long enough to be filed in runs on several threads inside one
// conversion, from a cold start, against the same list filed on one thread.
TEST(Concurrency, OneLongListOnSeveralThreadsFromColdStart)
{
    std::vector<std::string> lines;
    for (int copy = 0; copy < 600; ++copy)
        lines.insert(lines.end(), kList.begin(), kList.end());
    const ThreadExecutor executor(4);
    ContentBlockerConverter::Options options { .safariVersion = SafariVersion::safari16_4(), .advancedBlocking = true, .executor = &executor };
    const ConversionResult onSeveral = ContentBlockerConverter().convertArray(lines, options);
    options.executor = nullptr;
    EXPECT_EQ(onSeveral, ContentBlockerConverter().convertArray(lines, options));
    EXPECT_GT(onSeveral.convertedCount, 0);
}

TEST(Concurrency, EngineLookupsFromColdStart)
{
    constexpr int threads = 6;
    const std::vector<Url> urls = addresses();
    // One engine shared by all threads, made by whichever comes first; the
    // others make their own at the same time. A small cache makes the
    // threads evict each other's answers.
    std::once_flag sharedOnce;
    std::optional<ContentBlockerEngine> shared;
    std::vector<std::vector<std::string>> answers(threads, std::vector<std::string>(urls.size()));
    runTogether(threads, [&](int i) {
        std::call_once(sharedOnce, [&] { shared.emplace(*ContentBlockerEngine::create(kAdvancedJson, 4)); });
        auto own = ContentBlockerEngine::create(kAdvancedJson);
        ASSERT_TRUE(own.has_value());
        for (int round = 0; round < 20; ++round) {
            for (std::size_t u = 0; u < urls.size(); ++u) {
                // Each thread walks the addresses from another starting point.
                const std::size_t index = (u + static_cast<std::size_t>(i)) % urls.size();
                std::string answer = shared->getData(urls[index]);
                EXPECT_EQ(answer, own->getData(urls[index]));
                if (round == 0)
                    answers[i][index] = std::move(answer);
            }
        }
    });

    auto reference = ContentBlockerEngine::create(kAdvancedJson);
    ASSERT_TRUE(reference.has_value());
    for (int i = 0; i < threads; ++i) {
        SCOPED_TRACE(i);
        for (std::size_t u = 0; u < urls.size(); ++u)
            EXPECT_EQ(answers[i][u], reference->getData(urls[u]));
    }
    EXPECT_NE(reference->getData(urls[0]).find("window.ads = [];"), std::string::npos);
}

// An engine opened from its image, shared by every thread from its first
// lookup: the lookup aids' blocks and the rules read from the image are made
// by whichever thread first needs them.
TEST(Concurrency, ImageLookupsFromColdStart)
{
    constexpr int threads = 6;
    const std::vector<Url> urls = addresses();
    auto built = ContentBlockerEngine::create(kAdvancedJson);
    ASSERT_TRUE(built.has_value());
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / ("velmora-concurrency-" + std::to_string(getpid()) + ".image");
    const std::string image = built->image();
    std::ofstream(file, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    auto opened = ContentBlockerEngine::openImage(file, 4);
    std::filesystem::remove(file);
    ASSERT_TRUE(opened.has_value()) << describe(opened.error());
    std::vector<std::vector<std::string>> answers(threads, std::vector<std::string>(urls.size()));
    runTogether(threads, [&](int i) {
        for (std::size_t u = 0; u < urls.size(); ++u) {
            const std::size_t index = (u + static_cast<std::size_t>(i)) % urls.size();
            answers[i][index] = opened->getData(urls[index]);
        }
    });
    for (int i = 0; i < threads; ++i) {
        SCOPED_TRACE(i);
        for (std::size_t u = 0; u < urls.size(); ++u)
            EXPECT_EQ(answers[i][u], built->getData(urls[u]));
    }
}

TEST(Concurrency, ConversionsAndLookupsTogether)
{
    constexpr int threads = 6;
    const std::vector<Url> urls = addresses();
    std::vector<ConversionResult> results(threads);
    std::vector<std::string> engineAnswers(threads);
    runTogether(threads, [&](int i) {
        if (i % 2 == 0) {
            results[i] = convert(kOptions[(i / 2) % kOptions.size()]);
            return;
        }
        // The converter's own advanced output, loaded and looked up.
        ConversionResult converted = convert(kOptions[1]);
        auto engine = ContentBlockerEngine::create(converted.advancedBlocking.value_or("[]"));
        ASSERT_TRUE(engine.has_value());
        for (const Url& url : urls)
            engineAnswers[i] += engine->getData(url);
    });

    const ConversionResult advanced = convert(kOptions[1]);
    auto engine = ContentBlockerEngine::create(advanced.advancedBlocking.value_or("[]"));
    ASSERT_TRUE(engine.has_value());
    std::string expectedAnswers;
    for (const Url& url : urls)
        expectedAnswers += engine->getData(url);
    for (int i = 0; i < threads; ++i) {
        SCOPED_TRACE(i);
        if (i % 2 == 0)
            EXPECT_EQ(results[i], convert(kOptions[(i / 2) % kOptions.size()]));
        else
            EXPECT_EQ(engineAnswers[i], expectedAnswers);
    }
}

} // namespace
} // namespace velmora
