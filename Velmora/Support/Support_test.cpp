/*
 * Checks the support helpers: mail composition, device and platform names, the review address, the
 * inset test and the menu keys. Layout rules are tested with fixed strings, while composeURI,
 * deviceModel and platformName run against the real machine and are compared with its own values
 * or with general properties.
 */
#include "Velmora/Support/AppSettings.h"
#include "Velmora/Support/DeviceInfoManger.h"
#include "Velmora/Support/FeedbackMail.h"
#include "Velmora/Support/Review.h"
#include "Velmora/Support/SplitLeftKey.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <re2/re2.h>
#include <sys/utsname.h>

namespace velmora {
namespace {

TEST(FeedbackMail, SubjectAndBodyLines)
{
    // The feedback key belongs to the settings screen's texts; without it the key shows.
    std::string subject = FeedbackMail::subject("");
    // rfind with position 0 can match only at the start, so this is a "starts with" test. What
    // follows the prefix depends on the string table and is not compared.
    EXPECT_EQ(subject.rfind("[] ", 0), 0u) << subject;
    EXPECT_EQ(FeedbackMail::subject("Velmora").rfind("[Velmora] ", 0), 0u);

    EXPECT_EQ(FeedbackMail::body("1.2.3", "x86_64", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0", "ID"),
        "\n\n\n-------------------\nVersion: 1.2.3\nPlatform: x86_64 Debian GNU/Linux 12 (bookworm), Linux 6.1.0\n"
        "Feedback ID: ID\n-------------------\n");
}

TEST(FeedbackMail, EveryMailGetsANewUpperCaseFeedbackId)
{
    std::string first = FeedbackMail::newFeedbackId();
    std::string second = FeedbackMail::newFeedbackId();
    EXPECT_NE(first, second);
    // Spells out the 8-4-4-4-12 grouping, which is 36 characters with the hyphens, and rejects
    // lower-case digits.
    EXPECT_TRUE(RE2::FullMatch(first, "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")) << first;
}

// Takes the address apart again and compares the decoded parts with what the helpers return. The
// feedback id is not compared, since another call would produce a different one.
TEST(FeedbackMail, ComposedAddressDecodesToTheMail)
{
    std::string uri = FeedbackMail::composeURI();
    std::string prefix = "mailto:" + std::string(AppSettings::supportMail) + "?subject=";
    // Asserted rather than expected, because the substr calls below count from the end of this
    // prefix.
    ASSERT_EQ(uri.rfind(prefix, 0), 0u) << uri;
    // The first "&body=" is the real separator, as an "&" within the subject would appear as %26.
    auto bodyAt = uri.find("&body=");
    ASSERT_NE(bodyAt, std::string::npos);
    auto decode = [](const std::string& text) {
        char* plain = g_uri_unescape_string(text.c_str(), nullptr);
        std::string result = plain ? plain : "";
        g_free(plain);
        return result;
    };
    EXPECT_EQ(decode(uri.substr(prefix.size(), bodyAt - prefix.size())), FeedbackMail::subject(DeviceInfoManger::appDisplayName()));
    // 6 is the length of "&body=".
    std::string body = decode(uri.substr(bodyAt + 6));
    EXPECT_NE(body.find("\nVersion: " + DeviceInfoManger::appVersion() + "\n"), std::string::npos) << body;
    EXPECT_NE(body.find("\nPlatform: " + DeviceInfoManger::deviceModel() + " " + DeviceInfoManger::platformName() + "\n"),
        std::string::npos) << body;
    EXPECT_EQ(body.find("iOS"), std::string::npos) << body;
    // Nothing in the body may break out of the query.
    EXPECT_EQ(uri.find('\n'), std::string::npos);
    // Spaces must arrive as %20, although the subject and the platform line both contain them.
    EXPECT_EQ(uri.find(' '), std::string::npos);
}

TEST(DeviceInfoManger, MachineFieldLeavesOutZeroBytes)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero bytes in the view; a view made from a plain char pointer would
    // end at the first one.
    EXPECT_EQ(DeviceInfoManger::deviceModelFromMachineField("x86_64\0\0\0\0"sv), "x86_64");
    // Zero bytes are dropped wherever they stand, and the characters after them are kept.
    EXPECT_EQ(DeviceInfoManger::deviceModelFromMachineField("ab\0cd\0"sv), "abcd");
    EXPECT_EQ(DeviceInfoManger::deviceModelFromMachineField(""sv), "");
    EXPECT_FALSE(DeviceInfoManger::deviceModel().empty());
    EXPECT_EQ(DeviceInfoManger::deviceModel().find('\0'), std::string::npos);
}

TEST(DeviceInfoManger, PlatformNamesTheDistributionAndTheKernel)
{
    EXPECT_EQ(DeviceInfoManger::platformNameFrom("Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64"),
        "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64");
    // "Linux" stands in for the missing distribution name, so the word appears twice.
    EXPECT_EQ(DeviceInfoManger::platformNameFrom("", "6.1.0"), "Linux, Linux 6.1.0");
    EXPECT_EQ(DeviceInfoManger::platformNameFrom("Fedora Linux 40", ""), "Fedora Linux 40");
    // This machine's: its kernel release is there, after the distribution.
    struct utsname name {};
    ASSERT_EQ(uname(&name), 0);
    std::string platform = DeviceInfoManger::platformName();
    // Only the ending is checked, as the distribution part varies with the machine running the
    // test.
    EXPECT_TRUE(platform.ends_with(std::string(", Linux ") + name.release)) << platform;
    EXPECT_EQ(platform.find('\n'), std::string::npos);
}

TEST(Review, WriteReviewOpensTheAppInTheSoftwareCentre)
{
    EXPECT_EQ(writeReviewURL(), "appstream://org.velmora.Velmora");
    // Comparing addresses shows that both calls return the same string object, not just equal
    // text.
    EXPECT_EQ(&writeReviewURL(), &writeReviewURL()); // built once
}

TEST(Review, TallTopSafeAreaNeedsAWindowAndMoreThanTwentyPoints)
{
    struct Case {
        std::optional<double> inset;
        bool tall;
    };
    // 20.0 and 20.5 pin the limit as exclusive, and nullopt stands for having no window.
    for (const Case& c : { Case { std::nullopt, false }, Case { 0.0, false }, Case { 20.0, false }, Case { 20.5, true }, Case { 47.0, true } }) {
        SCOPED_TRACE(c.inset ? std::to_string(*c.inset) : "no window");
        EXPECT_EQ(hasTopSafeAreaInset(c.inset), c.tall);
    }
}

TEST(SplitLeftKey, RawValuesAndTitles)
{
    // -1 and 4 lie just outside the valid range. 1LL << 40 has all its low 32 bits zero, so
    // narrowing it to int before the range check would wrongly yield safari.
    for (long long raw : { -1LL, 4LL, 7LL, 1LL << 40 })
        EXPECT_FALSE(SplitLeftKeys::fromRaw(raw)) << raw;
    EXPECT_EQ(SplitLeftKeys::fromRaw(0), SplitLeftKey::safari);
    EXPECT_EQ(SplitLeftKeys::fromRaw(1), SplitLeftKey::region);
    EXPECT_EQ(SplitLeftKeys::fromRaw(2), SplitLeftKey::policy);
    EXPECT_EQ(SplitLeftKeys::fromRaw(3), SplitLeftKey::term);
    EXPECT_EQ(SplitLeftKeys::titleKey(SplitLeftKey::safari), "label_tabBar_title_1");
    EXPECT_EQ(SplitLeftKeys::titleKey(SplitLeftKey::region), "label_tabBar_title_2");
    EXPECT_EQ(SplitLeftKeys::titleKey(SplitLeftKey::policy), "label_settings_privacy");
    EXPECT_EQ(SplitLeftKeys::titleKey(SplitLeftKey::term), "label_settings_term");
}

} // namespace
} // namespace velmora
