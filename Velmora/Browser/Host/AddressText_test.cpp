/*
 * Checks the text-to-address rules with a table, and checks that the keep-data preference and the
 * blocker switches can share one settings file. The second test alternates writes through both
 * classes, because each write must preserve what the other class stored.
 */
#include "Velmora/Browser/Host/AddressText.h"
#include "Velmora/Browser/Host/BrowsingPreferences.h"
#include "Velmora/Platform/BrowserSettings.h"

#include <gtest/gtest.h>

namespace velmora::browser {
namespace {

TEST(AddressText, EntryBecomesTheAddressToLoad)
{
    struct Case {
        const char* entry;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { "example.org", "https://example.org" },
        { "  example.org/a?b=c  ", "https://example.org/a?b=c" },
        { "http://example.org/", "http://example.org/" },
        { "HTTPS://Example.org", "HTTPS://Example.org" },
        { "about:blank", "about:blank" },
        { "localhost:8080/x", "http://localhost:8080/x" },
        { "127.0.0.1:5000", "http://127.0.0.1:5000" },
        { "example.org:8443/x", "https://example.org:8443/x" },
        { "two words", std::nullopt },
        { "word", std::nullopt },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { ".org", std::nullopt },
        { "javascript alert(1)", std::nullopt },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.entry);
        EXPECT_EQ(addressFromEntry(item.entry), item.expected);
    }
}

TEST(BrowsingPreferences, KeepDataIsOffUntilSwitchedAndLeavesTheBlockerSwitchesAlone)
{
    // Removing the folder makes the first reading below see an absent key, and the first write
    // start without a file.
    auto file = std::filesystem::path(::testing::TempDir()) / "velmora-prefs" / "browser.ini";
    std::filesystem::remove_all(file.parent_path());
    BrowsingPreferences preferences(file);
    BrowserSettings settings(file);
    EXPECT_FALSE(preferences.keepsData());
    ASSERT_TRUE(settings.setEnabled("com.vorlet.net.general", true));
    ASSERT_TRUE(preferences.setKeepsData(true));
    // A new object has no state but the path, so this proves that the value reached the file.
    EXPECT_TRUE(BrowsingPreferences(file).keepsData());
    EXPECT_TRUE(settings.isEnabled("com.vorlet.net.general"));
    // This write comes after keep-data was stored, which covers the opposite order of the two
    // writers.
    ASSERT_TRUE(settings.setEnabled("com.vorlet.net.trackers", true));
    EXPECT_TRUE(preferences.keepsData());
}

} // namespace
} // namespace velmora::browser
