/*
 * Checks where AppPaths puts its files below one root, and how BrowserSettings keeps a flag per
 * extension in an ini file. The settings tests each work in a folder emptied beforehand, and
 * expect "disabled" whenever no readable true value is found.
 */
#include "Velmora/Platform/AppPaths.h"
#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Platform/BrowserSettings.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velmora {
namespace {

// Call it from inside a test: the folder takes the running test's name, and current_test_info() is
// null elsewhere. Removing it first keeps the results of an earlier run out.
std::filesystem::path freshFolder()
{
    auto folder = std::filesystem::path(testing::TempDir()) / testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(AppPaths, DataDirPutsEveryPlaceUnderOneFolder)
{
    auto paths = AppPaths::underFolder("/srv/velmora");
    EXPECT_EQ(paths.files(), "/srv/velmora/files");
    EXPECT_EQ(paths.container(), "/srv/velmora/group.com.vorlet.net");
    EXPECT_EQ(paths.filterStore(), "/srv/velmora/content-filters");
    EXPECT_EQ(paths.userDefaults(), "/srv/velmora/user-defaults.ini");
    EXPECT_EQ(paths.browserSettings(), "/srv/velmora/browser.ini");
}

TEST(BrowserSettings, AbsentFileOrKeyMeansDisabledAndFlagsRoundTrip)
{
    auto folder = freshFolder();
    // freshFolder() does not make "config", so the writes below succeed only if setEnabled creates
    // the parent folder.
    BrowserSettings settings(folder / "config" / "browser.ini");
    for (auto identifier : blockerIdentifiers)
        EXPECT_FALSE(settings.isEnabled(identifier)) << identifier;

    ASSERT_TRUE(settings.setEnabled(blockerIdentifiers[0], true));
    // Switched on and then off, so the later write has to replace the earlier one.
    ASSERT_TRUE(settings.setEnabled(blockerIdentifiers[6], true));
    ASSERT_TRUE(settings.setEnabled(blockerIdentifiers[6], false));
    // A second reader (another process) sees the file as written.
    BrowserSettings reader(settings.file());
    EXPECT_TRUE(reader.isEnabled("com.vorlet.net.general"));
    EXPECT_FALSE(reader.isEnabled("com.vorlet.net.regional"));
    EXPECT_FALSE(reader.isEnabled("com.vorlet.net.trackers"));
}

TEST(BrowserSettings, ValueOfAnotherTypeCountsAsDisabled)
{
    auto folder = freshFolder();
    // The valid second entry shows that one unreadable value does not spoil its neighbours.
    std::ofstream(folder / "browser.ini") << "[extensions]\ncom.vorlet.net.general=maybe\ncom.vorlet.net.dns=true\n";
    BrowserSettings settings(folder / "browser.ini");
    EXPECT_FALSE(settings.isEnabled("com.vorlet.net.general"));
    EXPECT_TRUE(settings.isEnabled("com.vorlet.net.dns"));
}

} // namespace
} // namespace velmora
