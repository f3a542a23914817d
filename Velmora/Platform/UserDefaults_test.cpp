/*
 * Checks what callers may rely on from the user defaults: one contract test runs against the map,
 * the GSettings memory backend and a key file, and further tests cover what only the GSettings
 * class does. Those look at foreign value types, sharing a file between instances, setting an
 * unreadable file aside and choosing the backend from the environment. Files live below the test
 * temp folder under the process id, which keeps concurrent runs apart.
 */
#include "Velmora/Platform/UserDefaults.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace velmora {
namespace {

// Empties and recreates a folder named after the running test, so it works only inside a test:
// current_test_info() is null elsewhere. A second call in the same test deletes what the first
// left.
std::filesystem::path freshFolder()
{
    auto folder = std::filesystem::path(testing::TempDir()) / ("user-defaults-" + std::to_string(getpid())) / testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// `name` becomes the suffix of the test's name, which googletest limits to letters, digits and
// underscores; `make` has to deliver a store with nothing in it.
struct Implementation {
    const char* name;
    std::function<std::unique_ptr<UserDefaults>()> make;
};

class UserDefaultsContract : public testing::TestWithParam<Implementation> { };

TEST_P(UserDefaultsContract, ValuesRoundTripAndOtherTypesCountAsAbsent)
{
    auto defaults = GetParam().make();
    EXPECT_FALSE(defaults->data("kSafariRuleList"));
    EXPECT_FALSE(defaults->boolean("kShowSafariCheckAlert"));

    Bytes document { '[', ']', 0, 0xff, '\n' }; // data, not text: zero and non-UTF-8 bytes survive
    defaults->setData("kSafariRuleList", document);
    defaults->setBool("kShowSafariCheckAlert", true);
    // An empty array is a stored value and reads back as empty Bytes, not as absent.
    defaults->setData("kRegionRuleList", {});
    defaults->synchronize();

    EXPECT_EQ(defaults->data("kSafariRuleList"), document);
    EXPECT_EQ(defaults->boolean("kShowSafariCheckAlert"), true);
    EXPECT_EQ(defaults->data("kRegionRuleList"), Bytes {});
    // A value read with the other type is absent.
    EXPECT_FALSE(defaults->boolean("kSafariRuleList"));
    EXPECT_FALSE(defaults->data("kShowSafariCheckAlert"));

    // Replacing one key keeps the others.
    defaults->setBool("kShowSafariCheckAlert", false);
    EXPECT_EQ(defaults->boolean("kShowSafariCheckAlert"), false);
    // store() rebuilds the whole dictionary for one key; this would fail if it dropped the other
    // entries.
    EXPECT_EQ(defaults->data("kSafariRuleList"), document);
}

INSTANTIATE_TEST_SUITE_P(Implementations, UserDefaultsContract,
    testing::Values(
        Implementation { "memory", [] { return std::make_unique<MemoryUserDefaults>(); } },
        Implementation { "gsettingsMemoryBackend", [] { return GSettingsUserDefaults::memory(); } },
        Implementation { "gsettingsKeyFile", [] {
            // The name is fixed, so a leftover file is removed first to meet the contract's empty
            // start; keyFile() creates the folder.
            auto file = std::filesystem::path(testing::TempDir()) / ("user-defaults-" + std::to_string(getpid())) / "contract.ini";
            std::filesystem::remove(file);
            return GSettingsUserDefaults::keyFile(file);
        } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GSettingsUserDefaults, TextStoredUnderADataKeyCountsAsAbsent)
{
    auto defaults = GSettingsUserDefaults::memory();
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "kSafariRuleList", g_variant_new_string("[]"));
    // The integer 1 would pass for true in C, but it is not of type "b" and so counts as absent.
    g_variant_builder_add(&builder, "{sv}", "kShowSafariCheckAlert", g_variant_new_int32(1));
    g_settings_set_value(defaults->settings(), GSettingsUserDefaults::dictionaryKey, g_variant_builder_end(&builder));
    EXPECT_FALSE(defaults->data("kSafariRuleList"));
    EXPECT_FALSE(defaults->boolean("kShowSafariCheckAlert"));
}

TEST(GSettingsUserDefaults, KeyFileIsSharedBetweenInstancesAndSurvivesThem)
{
    auto file = freshFolder() / "config" / "user-defaults.ini";
    {
        auto writer = GSettingsUserDefaults::keyFile(file);
        writer->setData("kRegionRuleList", Bytes { '[', ']' });
        writer->setBool("kShowSafariCheckAlert", true);
        writer->synchronize();
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    // The writer is gone by now, so these values can come only from the file.
    auto reader = GSettingsUserDefaults::keyFile(file);
    EXPECT_EQ(reader->data("kRegionRuleList"), (Bytes { '[', ']' }));
    EXPECT_EQ(reader->boolean("kShowSafariCheckAlert"), true);
}

TEST(GSettingsUserDefaults, AKeyFileThatCannotBeReadIsSetAsideNotTakenForNothingStored)
{
    struct Case {
        const char* what;
        std::string contents; // empty: a folder stands where the file should be
        bool setAside;
    };
    // The first two must stay in use, even with the unknown key kFuture, which no type check
    // covers. The last but one is a well-formed dictionary whose catalogue is text instead of
    // bytes, so only the type check catches it.
    const Case cases[] = {
        { "good", "[velmora]\nuser-defaults={'kShowSafariCheckAlert': <true>}\n", false },
        { "other keys of the app's own", "[velmora]\nuser-defaults={'kFuture': <'text'>, 'kShowSafariCheckAlert': <true>}\n", false },
        { "no key file", "\x00\xff garbage \x01", true },
        { "not a dictionary", "[velmora]\nuser-defaults='just text'\n", true },
        { "cut short", "[velmora]\nuser-defaults={'kSafariRuleList': <[byte 0x5b, 0x5d\n", true },
        { "a catalogue of another type", "[velmora]\nuser-defaults={'kSafariRuleList': <'[]'>}\n", true },
        { "unreadable", "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto folder = freshFolder() / c.what;
        auto file = folder / "user-defaults.ini";
        // Reading a folder as a file fails for every user, whereas file permissions would not stop
        // root.
        if (c.contents.empty())
            std::filesystem::create_directories(file);
        else {
            std::filesystem::create_directories(folder);
            std::ofstream(file, std::ios::binary) << c.contents;
        }
        auto defaults = GSettingsUserDefaults::keyFile(file);
        EXPECT_EQ(defaults->setAside().has_value(), c.setAside);
        if (!c.setAside) {
            EXPECT_EQ(defaults->boolean("kShowSafariCheckAlert"), true);
            continue;
        }
        // Ends the test before the optional is dereferenced; the EXPECT above would carry on.
        ASSERT_TRUE(defaults->setAside());
        EXPECT_NE(defaults->setAside()->filename().string().find("user-defaults.ini.unreadable-"), std::string::npos);
        if (!c.contents.empty()) {
            std::ifstream kept(*defaults->setAside(), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.contents) << "the stored bytes are kept whole";
        }
        // A fresh start that stores again.
        EXPECT_FALSE(defaults->boolean("kShowSafariCheckAlert"));
        defaults->setBool("kShowSafariCheckAlert", true);
        defaults->synchronize();
        // A second instance opens the path anew, so the file written after the rename must itself
        // pass whyUnreadable().
        EXPECT_EQ(GSettingsUserDefaults::keyFile(file)->boolean("kShowSafariCheckAlert"), true);
    }
}

TEST(GSettingsUserDefaults, EnvironmentSelectsTheMemoryBackend)
{
    auto file = freshFolder() / "user-defaults.ini";
    // The variable belongs to the whole process, so it is unset again before the second half,
    // which expects the key file.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    {
        auto defaults = GSettingsUserDefaults::fromEnvironment(file);
        defaults->setBool("kShowSafariCheckAlert", true);
        defaults->synchronize();
    }
    g_unsetenv("GSETTINGS_BACKEND");
    EXPECT_FALSE(std::filesystem::exists(file));
    {
        auto defaults = GSettingsUserDefaults::fromEnvironment(file);
        defaults->setBool("kShowSafariCheckAlert", true);
        defaults->synchronize();
    }
    EXPECT_TRUE(std::filesystem::exists(file));
}

} // namespace
} // namespace velmora
