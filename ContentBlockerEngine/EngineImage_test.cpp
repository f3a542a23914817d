#include "ContentBlockerEngine/ContentBlockerEngine.h"
#include "ContentBlockerEngine/EngineImage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRules = R"j([
    {"trigger":{"url-filter":".*","if-domain":["*example.com"]},"action":{"type":"scriptlet","scriptlet":"log","scriptletParam":"{\"name\":\"log\",\"args\":[\"a\"]}"}},
    {"trigger":{"url-filter":".*","if-domain":["*example.com","*a.net","*b.net","*c.net","*d.net","*e.net","*f.net","*g.net","*h.net"]},"action":{"type":"css-inject","css":"#ad { display: none }"}},
    {"trigger":{"url-filter":".*","unless-domain":["*example.com"]},"action":{"type":"css-extended","css":"div:has(> .ad)"}},
    {"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)?ads\\.example\\.net([\\/:&\\?].*)?$"},"action":{"type":"script","script":"alert(\"x\")\n"}},
    {"trigger":{"url-filter":".*","if-domain":["*quiet.example.com"]},"action":{"type":"ignore-previous-rules"}}
])j";

fs::path freshFile(const std::string& name)
{
    fs::path folder = fs::path(::testing::TempDir()) / ("engine-image-" + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder / name;
}

void writeFile(const fs::path& file, std::string_view bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ContentBlockerEngine opened(const fs::path& file)
{
    auto engine = ContentBlockerEngine::openImage(file);
    EXPECT_TRUE(engine.has_value()) << describe(engine.error());
    return std::move(*engine);
}

std::vector<std::string> addresses()
{
    std::vector<std::string> list;
    for (const char* host : { "example.com", "www.example.com", "quiet.example.com", "ads.example.net", "x.ads.example.net", "g.net", "other.org" })
        for (const char* path : { "/", "/ads/banner.js", "/?q=1" })
            list.push_back(std::string("https://") + host + path);
    return list;
}

// An engine opened from its image answers every address as the engine it
// was written from, and stores the same JSON form.
TEST(EngineImage, AnswersAsTheEngineItWasWrittenFrom)
{
    auto built = ContentBlockerEngine::create(kRules);
    ASSERT_TRUE(built) << describe(built.error());
    fs::path file = freshFile("small.image");
    writeFile(file, built->image());
    ContentBlockerEngine image = opened(file);
    EXPECT_EQ(image.version(), "1");
    EXPECT_EQ(image.contentBlockerContainer().ruleCount(), 5u);
    for (const std::string& address : addresses()) {
        SCOPED_TRACE(address);
        EXPECT_EQ(image.getData(*Url::parse(address)), built->getData(*Url::parse(address)));
    }
    // Something is answered, and an exception still ends the walk.
    EXPECT_NE(built->getData(*Url::parse("https://www.example.com/")), built->getData(*Url::parse("https://other.org/")));
    EXPECT_EQ(image.serialize(), built->serialize());
}

TEST(EngineImage, EmptyEngineOpens)
{
    auto built = ContentBlockerEngine::create("[]");
    ASSERT_TRUE(built);
    fs::path file = freshFile("empty.image");
    writeFile(file, built->image());
    ContentBlockerEngine image = opened(file);
    EXPECT_EQ(image.getData(*Url::parse("https://example.com/")), built->getData(*Url::parse("https://example.com/")));
}

// The same for uBlock's filters, as the converter writes their advanced
// rules, over addresses of the sites they name.
TEST(EngineImage, RealListAnswersTheSame)
{
    const fs::path list = "/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/assets/ublock/filters.min.txt";
    if (!fs::exists(list))
        GTEST_SKIP() << "webext-ublock-origin-firefox is not installed";
    fs::path advanced = freshFile("advanced.json");
    std::string command = std::string(VELMORA_BINARY) + " convert '" + list.string() + "' --advanced-output '" + advanced.string() + "' -o /dev/null 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(advanced, std::ios::binary);
    std::stringstream json;
    json << in.rdbuf();
    auto built = ContentBlockerEngine::create(json.str());
    ASSERT_TRUE(built) << describe(built.error());
    fs::path file = freshFile("real.image");
    writeFile(file, built->image());
    ContentBlockerEngine image = opened(file);
    ASSERT_EQ(image.contentBlockerContainer().ruleCount(), built->contentBlockerContainer().ruleCount());
    // Hosts the rules name, taken from their domain lists.
    std::vector<std::string> hosts;
    for (const BlockerRule& rule : built->contentBlockerContainer().blockerRules())
        if (rule.ifDomain && hosts.size() < 3000)
            for (const std::string& domain : *rule.ifDomain)
                hosts.push_back(domain.starts_with('*') ? "www." + domain.substr(1) : domain);
    std::size_t answered = 0;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        std::string address = "https://" + hosts[i] + "/watch?v=" + std::to_string(i);
        std::optional<Url> url = Url::parse(address);
        if (!url)
            continue;
        std::string expected = built->getData(*url);
        ASSERT_EQ(image.getData(*url), expected) << address;
        answered += expected.find("[]") == std::string::npos || expected.find("\"scriptlets\": [\n") != std::string::npos;
    }
    EXPECT_GT(answered, hosts.size() / 4);
}

TEST(EngineImage, RefusesWhatIsNotAnImageOfThisBuild)
{
    auto built = ContentBlockerEngine::create(kRules);
    ASSERT_TRUE(built);
    const std::string image = built->image();
    struct Case {
        const char* label;
        std::string bytes;
        std::string message;
    };
    std::string otherMagic = image;
    otherMagic[0] = 'X';
    std::string otherFormat = image;
    otherFormat[8] = 9;
    std::string positionPastTheRules = image;
    // The first of the rules every lookup examines: the header's seventh
    // section offset, after the magic and six 32-bit fields.
    std::uint64_t otherRules = 0;
    std::memcpy(&otherRules, image.data() + 8 + 6 * 4 + 6 * 8, sizeof otherRules);
    ASSERT_LT(otherRules + 4, image.size());
    std::uint32_t past = 1000;
    std::memcpy(positionPastTheRules.data() + otherRules, &past, sizeof past);
    const Case cases[] = {
        { "a JSON stored engine", built->serialize(), "engine image: not an engine image" },
        { "a cut header", image.substr(0, 20), "engine image: shorter than its header" },
        { "another magic", otherMagic, "engine image: not an engine image" },
        { "another format", otherFormat, "engine image: written by another build" },
        { "cut short", image.substr(0, image.size() - 8), "engine image: a section outside the file" },
        { "a position past the rules", positionPastTheRules, "engine image: an index position past the rules" },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.label);
        fs::path file = freshFile("broken.image");
        writeFile(file, item.bytes);
        auto engine = ContentBlockerEngine::openImage(file);
        ASSERT_FALSE(engine.has_value());
        EXPECT_EQ(describe(engine.error()), item.message);
    }
    auto missing = ContentBlockerEngine::openImage(freshFile("absent.image"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(describe(missing.error()).starts_with("engine image: ")) << describe(missing.error());
}

// A rule whose stored JSON does not read applies nowhere; the others still do.
TEST(EngineImage, RuleThatDoesNotReadAppliesNowhere)
{
    auto built = ContentBlockerEngine::create(kRules);
    ASSERT_TRUE(built);
    std::string image = built->image();
    std::size_t script = image.find("alert(");
    ASSERT_NE(script, std::string::npos);
    image[image.rfind("{\"urlFilter\"", script)] = '[';
    fs::path file = freshFile("rule.image");
    writeFile(file, image);
    ContentBlockerEngine engine = opened(file);
    BlockerData ads = engine.contentBlockerContainer().getBlockerData(*Url::parse("https://ads.example.net/"));
    EXPECT_TRUE(ads.scripts.empty());
    EXPECT_EQ(ads.cssExtended, std::vector<std::string> { "div:has(> .ad)" });
    EXPECT_EQ(engine.getData(*Url::parse("https://www.example.com/")), built->getData(*Url::parse("https://www.example.com/")));
}

// Opening trusts the tables and the rules' JSON without passing over them,
// and the lookups trust none of it: an image damaged anywhere past its
// header either fails to open with its reason or answers every address
// (wrongly at worst), never reading outside the image. The image is held in
// memory of its own size here, so that the sanitizers see any such read.
TEST(EngineImage, DamagedImageAnswersWithoutReadingOutsideIt)
{
    std::string rules = "[";
    for (int i = 0; i < 300; ++i)
        rules += std::string(i ? "," : "") + R"({"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)?ads)" + std::to_string(i)
            + R"(\\.example\\.net\\/","if-domain":["*site)" + std::to_string(i % 40) + R"(.example"]},"action":{"type":"css-inject","css":"#ad)"
            + std::to_string(i) + R"( { display: none }"}})";
    rules += "," + std::string(kRules.substr(1));
    auto built = ContentBlockerEngine::create(rules);
    ASSERT_TRUE(built) << describe(built.error());
    const std::string image = built->image();
    std::vector<Url> urls;
    for (const std::string& address : addresses())
        urls.push_back(*Url::parse(address));
    for (int i = 0; i < 40; ++i)
        urls.push_back(*Url::parse("https://www.site" + std::to_string(i) + ".example/x?ads" + std::to_string(i * 7) + ".example.net/"));
    // The header: magic, six 32-bit fields, then the eight sections'
    // offsets and sizes. Every other round damages the index (the domains
    // table up to the histogram's end), the others anything past the header.
    const std::size_t header = 8 + 6 * 4 + 16 * 8;
    std::uint64_t domainsAt = 0, histogramAt = 0, histogramSize = 0;
    std::memcpy(&domainsAt, image.data() + 8 + 6 * 4 + 4 * 8, 8);
    std::memcpy(&histogramAt, image.data() + 8 + 6 * 4 + 7 * 8, 8);
    std::memcpy(&histogramSize, image.data() + 8 + 6 * 4 + 15 * 8, 8);
    ASSERT_LT(domainsAt, histogramAt + histogramSize);
    ASSERT_LE(histogramAt + histogramSize, image.size());
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    int opened = 0, answered = 0;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        auto damaged = std::make_shared<std::string>(image);
        // A run of bytes set to one value (all ones names nothing, a small
        // value names something that is not what was filed), or single bytes.
        const std::size_t from = round % 4 < 2 ? domainsAt : header;
        const std::size_t to = round % 4 < 2 ? histogramAt + histogramSize : damaged->size();
        const std::size_t at = from + next() % (to - from);
        const std::size_t length = round % 2 ? 1 + next() % 64 : 1;
        const char value = static_cast<char>(round % 3 == 0 ? 0xFF : next() % 4);
        for (std::size_t i = at; i < std::min(damaged->size(), at + length); ++i)
            (*damaged)[i] = value;
        std::string_view bytes = *damaged;
        auto engine = engine::EngineImage::open(damaged, bytes);
        if (!engine) {
            EXPECT_TRUE(engine.error().message.starts_with("engine image: ")) << engine.error().message;
            continue;
        }
        ++opened;
        for (const Url& url : urls) {
            BlockerData data = engine->container.getBlockerData(url);
            answered += !data.cssInject.empty();
        }
        EXPECT_EQ(engine->container.blockerRules().size(), built->contentBlockerContainer().ruleCount());
    }
    // Most damage is past the checks that opening makes.
    EXPECT_GT(opened, 400);
    EXPECT_GT(answered, 0);
}

// A rule's facts hold flags, each one byte: any other value than 0 or 1
// there is damage, refused on opening like a fact out of range, rather
// than read as a flag (which no value of the type holds).
TEST(EngineImage, FlagsOtherThanTrueOrFalseAreRefused)
{
    auto built = ContentBlockerEngine::create(std::string(kRules));
    ASSERT_TRUE(built) << describe(built.error());
    const std::string image = built->image();
    std::uint64_t factsAt = 0, factsSize = 0;
    std::memcpy(&factsAt, image.data() + 8 + 6 * 4 + 1 * 8, 8);
    std::memcpy(&factsSize, image.data() + 8 + 6 * 4 + 9 * 8, 8);
    const std::uint32_t ruleCount = built->contentBlockerContainer().ruleCount();
    ASSERT_GT(ruleCount, 0u);
    const std::size_t record = factsSize / ruleCount;
    // The record: two 64-bit byte-pair sets, the action, then the five flags.
    for (std::size_t flag = 0; flag < 5; ++flag) {
        for (char value : { '\x02', '\xFF' }) {
            SCOPED_TRACE(testing::Message() << "flag " << flag << ", value " << int(static_cast<unsigned char>(value)));
            auto damaged = std::make_shared<std::string>(image);
            (*damaged)[factsAt + (ruleCount - 1) * record + 17 + flag] = value;
            auto engine = engine::EngineImage::open(damaged, *damaged);
            ASSERT_FALSE(engine);
            EXPECT_EQ(engine.error().message, "engine image: a rule's facts out of range");
        }
    }
}

// Rules loaded into a container opened from an image join its rules.
TEST(EngineImage, LoadingMoreRulesKeepsTheImagesRules)
{
    auto built = ContentBlockerEngine::create(kRules);
    ASSERT_TRUE(built);
    fs::path file = freshFile("more.image");
    writeFile(file, built->image());
    auto opened = engine::MappedFile::open(file);
    ASSERT_TRUE(opened);
    std::string_view bytes = (*opened)->bytes();
    auto image = engine::EngineImage::open(*opened, bytes);
    ASSERT_TRUE(image) << image.error().message;
    ASSERT_TRUE(image->container.loadJson(R"j([{"trigger":{"url-filter":".*","if-domain":["*other.org"]},"action":{"type":"script","script":"more()"}}])j"));
    EXPECT_EQ(image->container.ruleCount(), 6u);
    BlockerData other = image->container.getBlockerData(*Url::parse("https://other.org/"));
    EXPECT_EQ(other.scripts, std::vector<std::string> { "more()" });
    EXPECT_EQ(image->container.getBlockerData(*Url::parse("https://www.example.com/")).cssInject,
        built->contentBlockerContainer().getBlockerData(*Url::parse("https://www.example.com/")).cssInject);
}

} // namespace
} // namespace velmora
