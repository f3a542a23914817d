/*
 * Checks the status texts for given ages and counts, then the way through real files: a text with
 * a set modification time and a count from writeRuleCount are read back by listStatus and
 * formatted.
 */
#include "Velmora/Updates/ListStatus.h"

#include "Velmora/Updates/UpdatesTestSupport.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

TEST(ListStatus, TextsForAgeAndCount)
{
    const Clock::time_point now = Clock::now();
    struct Case {
        std::optional<std::chrono::seconds> age;
        std::optional<long long> rules;
        const char* text;
    };
    // The ages sit on the edges between units: 59 minutes is still minutes, 1h is the first hour
    // and 24h the first day. Counts of 0, 1 and more cover the singular, the plural and a zero
    // that must still be shown.
    const Case cases[] = {
        { std::nullopt, std::nullopt, "Not downloaded yet" },
        { std::nullopt, 12, "Not downloaded yet" },
        { 10s, 1, "Updated just now · 1 rule" },
        { -3600s, 5, "Updated just now · 5 rules" }, // a clock that went back
        { 60s, std::nullopt, "Updated 1 minute ago" },
        { 59min, 0, "Updated 59 minutes ago · 0 rules" },
        { 1h, 51234, "Updated 1 hour ago · 51234 rules" },
        { 3h + 20min, 2, "Updated 3 hours ago · 2 rules" },
        { 24h, 2, "Updated 1 day ago · 2 rules" },
        { 24h * 9 + 5h, 2, "Updated 9 days ago · 2 rules" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ListStatus status;
        // A negative age puts the update in the future: -3600s gives now plus one hour.
        if (c.age)
            status.updated = now - *c.age;
        status.rules = c.rules;
        EXPECT_EQ(statusText(status, now), c.text);
    }
    EXPECT_EQ(updatedStamp({}), "never");
}

struct ListStatusFiles : testing::UpdatesFixture { };

TEST_F(ListStatusFiles, ReadFromTheTextAndCountFiles)
{
    EXPECT_EQ(listStatus(paths, 5), ListStatus {});
    testing::writeFile(paths.files() / "5.txt", "||a.example^\n");
    // The clock is read again for updatedText, so the age is slightly over three hours and rounds
    // down to 3.
    const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(3);
    std::filesystem::last_write_time(paths.files() / "5.txt", when);
    ASSERT_TRUE(writeRuleCount(paths, 5, 42));
    ListStatus status = listStatus(paths, 5);
    ASSERT_TRUE(status.updated);
    EXPECT_EQ(updatedText(status, Clock::now()), "Updated 3 hours ago");
    EXPECT_EQ(status.rules, 42);
    // The expected stamp is built from the same time in the machine's own zone, so the test holds
    // in every time zone.
    std::time_t time = Clock::to_time_t(*status.updated);
    std::tm local {};
    localtime_r(&time, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M", &local);
    EXPECT_EQ(updatedStamp(status), expected);
    EXPECT_EQ(updatedStamp(status).size(), 16u);

    testing::writeFile(ruleCountFile(paths, 5), "garbage");
    EXPECT_FALSE(listStatus(paths, 5).rules);
}

} // namespace
} // namespace velmora
