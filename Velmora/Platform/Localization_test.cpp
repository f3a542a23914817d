/*
 * These tests check text lookup, number formatting and the mapping from WebKit releases to a
 * browser version. No locale folder is set, so the lookups use the default one and expect English
 * texts, which means its catalogue must exist.
 */
#include "Velmora/Platform/Localization.h"
#include "Velmora/Platform/SystemVersion.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(Localization, KeysGiveTheEnglishTextAndUnknownKeysThemselves)
{
    EXPECT_EQ(localized("label_tabBar_title_1"), "Filters");
    EXPECT_EQ(localized("label_no_such_key"), "label_no_such_key");
    EXPECT_EQ(localized(""), "");
}

TEST(Localization, FormatsFillTheirOneIntegerPlaceholder)
{
    EXPECT_EQ(localizedFormat("label_update_rule_succeed_count_s", 3), "3 filter lists are up to date.");
    EXPECT_EQ(localizedFormat("label_update_rule_error_count_s", 12), "12 filter lists could not be updated.");
    // A missing key is its own format, without placeholder.
    EXPECT_EQ(localizedFormat("label_missing_%d", 4), "label_missing_4");
}

TEST(SystemVersion, WebKitReleasesMapToTheBrowserVersion)
{
    struct Case {
        unsigned major, minor;
        const char* version;
    };
    // The rows sit on both sides of the steps: 2.40 and 2.38 differ, as do 2.36 and 2.34. 3.0 and
    // 1.99 show that the major number is compared before the minor one.
    for (const Case& c : { Case { 2, 50, "16.4" }, Case { 2, 40, "16.4" }, Case { 3, 0, "16.4" }, Case { 2, 38, "15.4" },
             Case { 2, 36, "15.4" }, Case { 2, 34, "14.0" }, Case { 1, 99, "14.0" } }) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        EXPECT_EQ(systemVersionForWebKit(c.major, c.minor), c.version);
    }
    EXPECT_EQ(systemVersion(), "16.4"); // the WebKitGTK this is built with (2.40 or later)
}

} // namespace
} // namespace velmora
