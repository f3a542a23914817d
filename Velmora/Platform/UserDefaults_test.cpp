/*
 * Runs one contract test against three UserDefaults implementations, then checks what is
 * particular to the GSettings one: foreign types, sharing through a file, and the choice of
 * backend by environment variable. Files go into a temporary folder named after the process id, so
 * test processes running side by side do not disturb each other.
 */
#include "Velmora/Platform/UserDefaults.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace velmora {
namespace {

// Has to be called from inside a test, whose name becomes the last folder. Each call empties that
// folder.
std::filesystem::path freshFolder()
{
    auto folder = std::filesystem::path(testing::TempDir()) / ("user-defaults-" + std::to_string(getpid())) / testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// One row of the parameterised suite. `make` builds the object under test, and `name` becomes the
// suffix of the test's name, so it must be unique and hold only letters, digits and underscores.
struct Implementation {
    const char* name;
    std::function<std::unique_ptr<UserDefaults>()> make;
};

class UserDefaultsContract : public testing::TestWithParam<Implementation> { };

TEST_P(UserDefaultsContract, ValuesRoundTripAndOtherTypesCountAsAbsent)
{
    auto defaults = GetParam().make();
    // These two checks need an empty store at the start, so a factory must not hand over values
    // left from before.
    EXPECT_FALSE(defaults->data("kSafariRuleList"));
    EXPECT_FALSE(defaults->boolean("kShowSafariCheckAlert"));

    Bytes document { '[', ']', 0, 0xff, '\n' }; // data, not text: zero and non-UTF-8 bytes survive
    defaults->setData("kSafariRuleList", document);
    defaults->setBool("kShowSafariCheckAlert", true);
    // An empty array is a present value: the getter must later answer an empty Bytes and not
    // nullopt.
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
    // The GSettings store rewrites the whole dictionary for each change, so this would fail if it
    // dropped the entries it was not asked to replace.
    EXPECT_EQ(defaults->data("kSafariRuleList"), document);
}

INSTANTIATE_TEST_SUITE_P(Implementations, UserDefaultsContract,
    testing::Values(
        Implementation { "memory", [] { return std::make_unique<MemoryUserDefaults>(); } },
        Implementation { "gsettingsMemoryBackend", [] { return GSettingsUserDefaults::memory(); } },
        Implementation { "gsettingsKeyFile", [] {
            auto file = std::filesystem::path(testing::TempDir()) / ("user-defaults-" + std::to_string(getpid())) / "contract.ini";
            // The file name is the same on each call, so a repeated run in one process would
            // otherwise start with the old values.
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
    g_variant_builder_add(&builder, "{sv}", "kShowSafariCheckAlert", g_variant_new_int32(1));
    // Writes past the setters, which cannot produce these types. The integer 1 must not pass for
    // true, nor the text "[]" for bytes.
    g_settings_set_value(defaults->settings(), GSettingsUserDefaults::dictionaryKey, g_variant_builder_end(&builder));
    EXPECT_FALSE(defaults->data("kSafariRuleList"));
    EXPECT_FALSE(defaults->boolean("kShowSafariCheckAlert"));
}

TEST(GSettingsUserDefaults, KeyFileIsSharedBetweenInstancesAndSurvivesThem)
{
    // The "config" folder does not exist yet; keyFile() has to create it.
    auto file = freshFolder() / "config" / "user-defaults.ini";
    {
        // The inner scope destroys the writer before the reader is made, so the values can only
        // come from the file.
        auto writer = GSettingsUserDefaults::keyFile(file);
        writer->setData("kRegionRuleList", Bytes { '[', ']' });
        writer->setBool("kShowSafariCheckAlert", true);
        writer->synchronize();
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    auto reader = GSettingsUserDefaults::keyFile(file);
    EXPECT_EQ(reader->data("kRegionRuleList"), (Bytes { '[', ']' }));
    EXPECT_EQ(reader->boolean("kShowSafariCheckAlert"), true);
}

TEST(GSettingsUserDefaults, EnvironmentSelectsTheMemoryBackend)
{
    auto file = freshFolder() / "user-defaults.ini";
    // fromEnvironment() reads the variable on each call, so setting and unsetting it here steers
    // the two halves of the test. It must be unset again, or the second half would get the memory
    // backend too.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    {
        auto defaults = GSettingsUserDefaults::fromEnvironment(file);
        defaults->setBool("kShowSafariCheckAlert", true);
        defaults->synchronize();
    }
    g_unsetenv("GSETTINGS_BACKEND");
    // With the memory backend the path is ignored, and even synchronize() creates no file.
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
