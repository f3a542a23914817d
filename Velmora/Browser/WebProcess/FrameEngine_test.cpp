/*
 * Checks that a frame engine answers page addresses from the stored engine it was last given, and
 * that the variant used for the handover brings each stored form back unchanged. The engine tests
 * build a real engine from one css-inject rule, pass it to open() as text, a file or an image, and
 * then read the result through answerFor(). The handover test needs no engine: it packs a
 * StoredEngine into a variant and unpacks it again.
 */
#include "Velmora/Browser/WebProcess/FrameEngine.h"

#include "ContentBlockerEngine/ContentBlockerEngine.h"
#include "Velmora/Browser/WebProcess/EngineHandover.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velmora::browser {
namespace {
namespace fs = std::filesystem;

// The stored form of an engine holding one injected style for `site`.
std::string storedEngine(const std::string& site, const std::string& css)
{
    std::string json = R"([{"trigger":{"url-filter":".*","if-domain":["*)" + site + R"("]},"action":{"type":"css-inject","css":")" + css + R"("}}])";
    return ContentBlockerEngine::create(json)->serialize();
}

fs::path writeStored(const std::string& name, const std::string& text)
{
    fs::path file = fs::path(::testing::TempDir()) / ("velmora-frame-engine-" + name);
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before its path is returned.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return file;
}

TEST(FrameEngine, AnswersFromTheStoredEngineHandedOver)
{
    const std::string stored = storedEngine("example.org", ".a { color: red }");
    struct Case {
        const char* label;
        StoredEngine handedOver;
    };
    // All three forms come from the same serialized text, the image by restoring it first, so they
    // must give identical answers.
    const Case cases[] = {
        { "as an image", StoredEngine::inImage(writeStored("file.image", ContentBlockerEngine::restore(stored)->image())) },
        { "in a file", StoredEngine::inFile(writeStored("file.json", stored)) },
        { "as text", StoredEngine::asText(stored) },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.label);
        FrameEngine engine;
        // Asked at once: the frame waits for the engine being read.
        engine.open(item.handedOver);
        // The rule's text comes back with a line break after it, hence the "\n" that
        // storedEngine() was not given.
        EXPECT_EQ(engine.answerFor("https://www.example.org/page").styleSheet, ".a { color: red }\n");
        EXPECT_TRUE(engine.answerFor("https://other.example/").empty());
        EXPECT_TRUE(engine.answerFor("not an address").empty());
        // Three questions were asked but one engine was opened: answers do not add to the count.
        EXPECT_EQ(engine.openedCount(), 1u);
    }
}

TEST(FrameEngine, AllowedSitesGetNothing)
{
    FrameEngine engine;
    engine.open(StoredEngine::asText(storedEngine("example.org", ".a { color: red }"), { "www.example.org" }));
    EXPECT_TRUE(engine.answerFor("https://www.example.org/").empty());
    EXPECT_TRUE(engine.answerFor("https://news.www.example.org/").empty());
    EXPECT_EQ(engine.answerFor("https://example.org/").styleSheet, ".a { color: red }\n");
}

TEST(FrameEngine, NewerEngineAnswersTheNextFrameAndABrokenOneLeavesTheLastInPlace)
{
    FrameEngine engine;
    EXPECT_TRUE(engine.answerFor("https://example.org/").empty()); // nothing handed over yet
    engine.open(StoredEngine::asText(storedEngine("example.org", ".a { color: red }")));
    EXPECT_EQ(engine.answerFor("https://example.org/").styleSheet, ".a { color: red }\n");
    engine.open(StoredEngine::asText(storedEngine("example.org", ".b { color: blue }")));
    EXPECT_EQ(engine.answerFor("https://example.org/").styleSheet, ".b { color: blue }\n");

    // Two missing files, JSON where an image is expected, JSON without an engine's content, and
    // text that is not JSON at all.
    const StoredEngine broken[] = {
        StoredEngine::inFile(fs::path(::testing::TempDir()) / "velmora-no-such-engine.json"),
        StoredEngine::inImage(fs::path(::testing::TempDir()) / "velmora-no-such-engine.image"),
        StoredEngine::inImage(writeStored("json-as-image", storedEngine("example.org", ".c { color: green }"))),
        StoredEngine::asText("{\"version\":\"2\"}"),
        StoredEngine::asText("not json"),
    };
    for (const StoredEngine& stored : broken) {
        SCOPED_TRACE(stored.image.string() + stored.file.string() + stored.text);
        engine.open(stored);
        EXPECT_EQ(engine.answerFor("https://example.org/").styleSheet, ".b { color: blue }\n");
        EXPECT_NE(engine.problem(), "");
    }
    // Only the red and blue engines count; the five failed opens leave the number at 2.
    EXPECT_EQ(engine.openedCount(), 2u);
}

TEST(EngineHandover, CarriesAnImageAFileOrTheTextAndRefusesOtherShapes)
{
    // The explicit length of 7 keeps the zero byte inside the text; read as a C string it would
    // end after 5 characters.
    for (const StoredEngine& stored : { StoredEngine::inImage("/data/engine/engine.image", { "example.org" }),
             StoredEngine::inFile("/data/engine/engine.json"), StoredEngine::asText(std::string("{\"a\":\0}", 7)),
             StoredEngine::inFile("/data/engine/engine.json", { "example.org", "news.example" }) }) {
        // Sinking gives the test a reference of its own, released at the end of each round.
        GVariant* handover = g_variant_ref_sink(engineHandover(stored));
        std::optional<StoredEngine> back = storedEngineFromVariant(handover);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->image, stored.image);
        EXPECT_EQ(back->file, stored.file);
        EXPECT_EQ(back->text, stored.text);
        EXPECT_EQ(back->allowedHosts, stored.allowedHosts);
        g_variant_unref(handover);
    }
    // An empty dictionary, a bare string instead of a dictionary, and a known key holding a number
    // must all be refused.
    GVariant* others[] = {
        g_variant_new("a{sv}", nullptr),
        g_variant_new_string("/data/engine/engine.json"),
        g_variant_new_parsed("{'engine-file': <42>}"),
    };
    for (GVariant* other : others) {
        g_variant_ref_sink(other);
        EXPECT_FALSE(storedEngineFromVariant(other));
        g_variant_unref(other);
    }
    EXPECT_FALSE(storedEngineFromVariant(nullptr));
}

} // namespace
} // namespace velmora::browser
