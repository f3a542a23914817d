/*
 * Drives EngineHost end to end on real files in a temporary folder: a test writes list files,
 * opens a host on them, and checks whether the engine was built or restored and what a page would
 * get. The fixture plays the app side, turning the ".txt" files and a set of trusted names into
 * the sources. What one open passes to the next lies on disk under that folder, so a second open
 * in the same test acts as the next start. The order of opens therefore matters: a check for
 * "restored" holds only after an earlier open has stored its engine.
 */
#include "Velmora/Browser/Host/EngineHost.h"

#include "ContentBlockerEngine/ContentBlockerEngine.h"
#include "Velmora/Platform/AllowList.h"
#include "Velmora/Platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

namespace velmora::browser {
namespace {
namespace fs = std::filesystem;

class EngineHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder carries the running test's name, so tests do not meet each other's cache, and
        // clearing it first drops what an earlier run left. A leftover engine would turn an
        // expected "built" into "restored".
        folder = fs::path(::testing::TempDir()) / ("velmora-host-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        paths.emplace(AppPaths::underFolder(folder));
        fs::create_directories(paths->files());
    }

    void writeList(const std::string& name, const std::string& text)
    {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the time is set below; a later flush would overwrite that time. Binary mode
        // keeps "\r\n" as written.
        std::ofstream(paths->files() / name, std::ios::binary | std::ios::trunc) << text;
        // A later modification time than any earlier write, whatever the clock's resolution.
        static auto stamp = fs::file_time_type::clock::now();
        // The stamp is shared by every write in the process and moves on two seconds each time:
        // start + 2 s, then start + 4 s. Rewriting a list thus changes its recorded time even if
        // its size stays the same.
        stamp += std::chrono::seconds(2);
        fs::last_write_time(paths->files() / name, stamp);
    }

    // The "*.txt" lists of the files folder, by name, trusted when named in
    // `trusted`: what the app side would hand over.
    std::vector<EngineSource> sources() const
    {
        std::vector<EngineSource> found;
        std::error_code error;
        // A missing folder sets `error` instead of throwing, the loop does not run, and the result
        // is an empty list of sources.
        for (fs::directory_iterator it(paths->files(), error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == ".txt")
                found.push_back({ it->path(), trusted.contains(it->path().filename().string()) });
        // Directory order is unspecified. Sorting by path keeps "1.txt" before "2.txt", which
        // matters because the lists are compared and converted in the order given.
        std::ranges::sort(found, {}, &EngineSource::file);
        return found;
    }
    EngineHost open() const { return EngineHost::open(*paths, sources()); }

    std::string styleSheetOf(const EngineHost& host, const std::string& address = "https://example.org/page")
    {
        return host.answerFor(address).styleSheet;
    }

    fs::path folder;
    std::optional<AppPaths> paths;
    // File names such as "1.txt", not paths. `sources` reads the set afresh each time, so a test
    // changes trust by editing it between two opens.
    std::set<std::string> trusted;
};

const std::string promo = "example.org#$#.promo { color: red }";
// The newline is not in the rule: fromBlockerData ends each piece of CSS with one.
const std::string promoSheet = ".promo { color: red }\n";

TEST_F(EngineHostTest, BuildsFromTheSwitchedOnListsAndAnswersPerPage)
{
    // The first rule ends in "\r\n", so the exact sheet compared below also shows that no carriage
    // return ends up in the CSS. The scriptlet is written as "set" and has to come back under the
    // library's name, "set-constant".
    writeList("1.txt", promo + "\r\nexample.org##+js(set, ads, false)\n");
    writeList("2.txt", "other.example#$#.x { color: blue }\n");
    EngineHost host = open();
    EXPECT_EQ(host.origin(), EngineHost::Origin::built);
    EXPECT_EQ(host.problem(), "");
    ASSERT_EQ(host.lists().size(), 2u);
    PageInjection injection = host.answerFor("https://example.org/page");
    EXPECT_EQ(injection.styleSheet, promoSheet);
    EXPECT_EQ(injection.scriptlets, (std::vector<ScriptletCall> { { "set-constant", { "ads", "false" } } }));
    EXPECT_EQ(styleSheetOf(host, "https://other.example/"), ".x { color: blue }\n");
    EXPECT_TRUE(host.answerFor("https://unrelated.example/").empty());
    EXPECT_TRUE(host.answerFor("not an address").empty());
}

TEST_F(EngineHostTest, AnswersNothingOnAllowedSites)
{
    writeList("1.txt", promo + "\nexample.org##+js(set, ads, false)\n");
    {
        auto defaults = GSettingsUserDefaults::keyFile(paths->userDefaults());
        AllowList(*defaults).add({ "example.org" });
    }
    EngineHost host = open();
    EXPECT_TRUE(host.answerFor("https://example.org/page").empty());
    EXPECT_TRUE(host.answerFor("https://www.example.org/page").empty());
    {
        auto defaults = GSettingsUserDefaults::keyFile(paths->userDefaults());
        AllowList(*defaults).remove({ "example.org" });
    }
    // The allow list is not among the things recorded per list, so a stored engine may be reused
    // here; the answer must still follow the new allow list.
    EXPECT_EQ(styleSheetOf(open()), promoSheet);
}

TEST_F(EngineHostTest, RestoresTheStoredEngineWhileNoListChanged)
{
    writeList("1.txt", promo);
    EXPECT_EQ(open().origin(), EngineHost::Origin::built);
    EngineHost again = open();
    EXPECT_EQ(again.origin(), EngineHost::Origin::restored);
    EXPECT_EQ(styleSheetOf(again), promoSheet);
}

TEST_F(EngineHostTest, RebuildsWhenAListChangesAppearsOrGoes)
{
    writeList("1.txt", promo);
    open();

    struct Step {
        const char* label;
        std::function<void()> change;
        std::string expectedSheet;
    };
    // Each step works on the files the step before left behind, so their order is fixed. After
    // "list added" both lists count, and the rule from "2.txt" comes first in the sheet; after the
    // last step no list is left, which is a change too.
    const Step steps[] = {
        { "list changed", [&] { writeList("1.txt", "example.org#$#.promo { color: blue }"); }, ".promo { color: blue }\n" },
        { "list added", [&] { writeList("2.txt", "example.org#$#.more { color: red }"); }, ".more { color: red }\n.promo { color: blue }\n" },
        { "list switched off", [&] { fs::remove(paths->files() / "1.txt"); }, ".more { color: red }\n" },
        { "every list switched off", [&] { fs::remove(paths->files() / "2.txt"); }, "" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        EngineHost host = open();
        EXPECT_EQ(host.origin(), EngineHost::Origin::built);
        // Later rules come first in the engine's answer.
        EXPECT_EQ(styleSheetOf(host), step.expectedSheet);
        // The web processes' image is this engine's, not an older one.
        auto image = ContentBlockerEngine::openImage(host.engineImageFile());
        ASSERT_TRUE(image) << describe(image.error());
        EXPECT_EQ(image->serialize(), host.serializedEngine());
        // Shows that the new engine replaced the old one in the cache, and leaves a current cache
        // for the next step to make out of date.
        EXPECT_EQ(open().origin(), EngineHost::Origin::restored);
    }
}

TEST_F(EngineHostTest, DamagedStoredEngineIsRebuilt)
{
    writeList("1.txt", promo);
    open();
    // Still valid JSON, but not a stored engine. The key file is untouched and matches the lists,
    // so the damage can only come to light when the engine itself is read.
    std::ofstream(paths->engineCache() / EngineHost::engineFileName, std::ios::trunc) << "{\"version\":\"2\"}";
    EngineHost host = open();
    EXPECT_EQ(host.origin(), EngineHost::Origin::built);
    EXPECT_NE(host.problem(), "");
    EXPECT_EQ(styleSheetOf(host), promoSheet);
    // The rebuild has to overwrite the damaged file, or every later start would build again.
    EXPECT_EQ(open().origin(), EngineHost::Origin::restored);
}

TEST_F(EngineHostTest, EngineMissingAListThatCouldNotBeReadIsNotKept)
{
    writeList("1.txt", promo);
    writeList("2.txt", "example.org#$#.more { color: red }");
    // "2.txt" exists on disk and can be described, but its text cannot be had. That separates a
    // list that fails to read from one that was removed.
    auto failingSecond = [](const fs::path& file) -> std::optional<std::string> {
        if (file.filename() == "2.txt")
            return std::nullopt;
        return readWholeFile(file);
    };
    EngineHost partial = EngineHost::open(*paths, sources(), failingSecond);
    EXPECT_NE(partial.problem().find("2.txt"), std::string::npos) << partial.problem();
    EXPECT_EQ(styleSheetOf(partial), promoSheet);
    // This run's web processes still get the engine it has.
    EXPECT_FALSE(partial.storedEngineFile().empty());
    // Once the list reads again, the next start builds with it instead of
    // restoring the engine that lacks it.
    EngineHost whole = open();
    EXPECT_EQ(whole.origin(), EngineHost::Origin::built);
    EXPECT_EQ(styleSheetOf(whole), ".more { color: red }\n" + promoSheet);
    EXPECT_EQ(open().origin(), EngineHost::Origin::restored);
}

TEST_F(EngineHostTest, StoredEngineFileHoldsTheEngineItAnswersWith)
{
    writeList("1.txt", promo);
    // The first pass finds an empty cache and builds, the second restores what the first stored.
    // Both must point at files that hold the very engine they answer with.
    for (EngineHost::Origin origin : { EngineHost::Origin::built, EngineHost::Origin::restored }) {
        EngineHost host = open();
        ASSERT_EQ(host.origin(), origin);
        ASSERT_FALSE(host.storedEngineFile().empty());
        // The left side is an optional, so a file that cannot be read fails the comparison too.
        EXPECT_EQ(readWholeFile(host.storedEngineFile()), host.serializedEngine());
        auto image = ContentBlockerEngine::openImage(host.engineImageFile());
        ASSERT_TRUE(image) << describe(image.error());
        EXPECT_EQ(image->serialize(), host.serializedEngine());
    }
    // An image that went missing, or that does not open (another build's,
    // a damaged one), is written again from the stored engine.
    const fs::path imageFile = paths->engineCache() / EngineHost::imageFileName;
    const std::string image = readWholeFile(imageFile).value_or("");
    std::string otherBuilds = image;
    otherBuilds[8] = 1; // the format version
    // Every pass ends with the good image back in place, so each kind of damage starts from the
    // same state. The engine file stays intact throughout, which is why the origin remains
    // "restored": a bad image costs no new conversion.
    for (const auto& [label, damage] : { std::pair<const char*, std::function<void()>> { "missing", [&] { fs::remove(imageFile); } },
             { "another build's", [&] { std::ofstream(imageFile, std::ios::binary | std::ios::trunc) << otherBuilds; } },
             { "cut short", [&] { std::ofstream(imageFile, std::ios::binary | std::ios::trunc) << image.substr(0, 100); } } }) {
        SCOPED_TRACE(label);
        damage();
        EngineHost restored = open();
        EXPECT_EQ(restored.origin(), EngineHost::Origin::restored);
        EXPECT_TRUE(ContentBlockerEngine::openImage(restored.engineImageFile()));
        // Byte for byte the first image, so writing it again from the stored engine gives the same
        // result as writing it after a build.
        EXPECT_EQ(readWholeFile(imageFile), image);
    }
}

TEST_F(EngineHostTest, CacheThatCannotBeWrittenOnlyCostsARebuild)
{
    writeList("1.txt", promo);
    // With a plain file at the folder's path, nothing can be created beneath it, whatever rights
    // the tests run with.
    std::ofstream(paths->engineCache()) << "a file where the cache folder belongs";
    EngineHost host = open();
    EXPECT_NE(host.problem(), "");
    EXPECT_EQ(styleSheetOf(host), promoSheet);
    EXPECT_TRUE(host.storedEngineFile().empty());
    // Nothing was stored by the first open, so the second has nothing to restore.
    EXPECT_EQ(open().origin(), EngineHost::Origin::built);
}

TEST_F(EngineHostTest, OnlyTrustedListsRunTheirScripts)
{
    // One raw script, one trusted-only scriptlet and one ordinary scriptlet for the same site.
    // From an untrusted list only the last survives: no scripts and the single name
    // "set-constant".
    const std::string scripts = "example.org#%#window.fromList = 1;\nexample.org##+js(trusted-set, a, 1)\nexample.org##+js(set, b, 1)\n";
    writeList("1.txt", scripts);
    writeList("2.txt", "other.example#%#window.other = 1;\n");
    auto injected = [&](const EngineHost& host) {
        PageInjection injection = host.answerFor("https://example.org/");
        std::vector<std::string> names;
        for (const ScriptletCall& call : injection.scriptlets)
            names.push_back(call.name);
        return std::pair { injection.scripts.size(), names };
    };
    using Injected = std::pair<std::size_t, std::vector<std::string>>;
    EXPECT_EQ(injected(open()), (Injected { 0, { "set-constant" } }));
    // Trusting the list rebuilds the engine with its scripts; the other
    // list's script stays out.
    trusted = { "1.txt" };
    EngineHost host = open();
    EXPECT_EQ(host.origin(), EngineHost::Origin::built);
    EXPECT_EQ(injected(host).first, 1u);
    EXPECT_EQ(host.answerFor("https://example.org/").scripts, std::vector<std::string> { "window.fromList = 1;" });
    EXPECT_TRUE(host.answerFor("https://other.example/").scripts.empty());
    EXPECT_EQ(open().origin(), EngineHost::Origin::restored);
    trusted.clear();
    // Taking trust away has to remove the script again. Restoring the engine built while the list
    // was trusted would still run it.
    EXPECT_EQ(injected(open()), (Injected { 0, { "set-constant" } }));
}

TEST_F(EngineHostTest, NoListsFolderGivesAnEngineThatInjectsNothing)
{
    // `sources` then returns an empty list, and `open` must cope with having nothing to convert.
    fs::remove_all(paths->files());
    EngineHost host = open();
    EXPECT_EQ(host.advancedRuleCount(), 0u);
    EXPECT_TRUE(host.answerFor("https://example.org/").empty());
}

} // namespace
} // namespace velmora::browser
