/*
 * Checks the expiry rules at three levels: reading a period out of list text, comparing a
 * download's age with a period, and doing both for a file on disk. The first two tests are tables
 * run through one loop, so a new rule needs only a new row. The tests about age never wait: they
 * read the clock once and place the download before that moment.
 */
#include "Velmora/Updates/ListExpiry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(ListExpiry, PeriodFromTheHeader)
{
    struct Case {
        const char* text;
        std::chrono::seconds period;
    };
    const Case cases[] = {
        { "[Adblock Plus 2.0]\n! Title: EasyList\n! Expires: 4 days (update frequency)\n||ads.example^\n", 96h },
        { "! Expires: 1 day\n", 24h },
        { "! Expires: 12 hours\n", 12h },
        { "! Expires: 1 hour\n", 1h },
        { "! expires: 5d\n", 120h },
        { "! Expires: 6h\r\n", 6h },
        { "# Expires: 2 days\n0.0.0.0 ads.example\n", 48h },
        // the one-hour floor
        { "! Expires: 0 hours\n", 1h },
        { "! Expires: 0 days\n", 1h },
        // missing or malformed: the default
        { "! Title: no expiry\n||ads.example^\n", 96h },
        { "", 96h },
        { "! Expires: soon\n", 96h },
        { "! Expires: 3 weeks\n", 96h },
        { "! Expires: -2 days\n", 96h },
        { "! Expires:\n", 96h },
        { "! Expires: 99999999999999999999999 days\n", 96h },
        // only the header counts: after the first rule the line is a rule's business
        { "||ads.example^\n! Expires: 1 hour\n", 96h },
        { "##.banner\n! Expires: 1 hour\n", 96h },
        // the first line wins
        { "! Expires: 2 days\n! Expires: 1 hour\n", 48h },
    };
    for (const Case& c : cases) {
        // The list text is the case's only name, so a failure prints it beside the two durations.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(expiryPeriod(c.text), c.period);
    }
}

// The limit is inclusive: with a period of 96h, an age one second short of it is not due and an
// age of exactly 96h is.
TEST(ListExpiry, DueOncePeriodHasPassedSinceTheDownload)
{
    // One reading serves both as the base of the download times and as the `now` passed in. A
    // second reading would add the time between the two to every age and blur the rows at the
    // limit.
    const std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now();
    struct Case {
        const char* what;
        std::optional<std::chrono::seconds> age; // nothing: never downloaded
        std::chrono::seconds period;
        bool due;
    };
    const Case cases[] = {
        { "never downloaded", std::nullopt, 96h, true },
        { "fresh", 1h, 96h, false },
        { "just before", 96h - 1s, 96h, false },
        { "exactly expired", 96h, 96h, true },
        { "long expired", 240h, 96h, true },
        { "hours", 13h, 12h, true },
        { "a shorter period never goes under the floor", 30min, 0s, false },
        { "the floor", 1h, 0s, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stays empty for the row without an age, which must be due whatever its period.
        std::optional<std::filesystem::file_time_type> downloaded;
        if (c.age)
            downloaded = now - *c.age;
        EXPECT_EQ(isDue(downloaded, c.period, now), c.due);
    }
}

TEST(ListExpiry, TextFileIsDueByItsTimeAndHeader)
{
    // The process id keeps test runs going on at the same time out of each other's files.
    auto folder = std::filesystem::path(::testing::TempDir()) / ("expiry-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto now = std::filesystem::file_time_type::clock::now();
    auto write = [&](const std::string& name, const std::string& text, std::chrono::seconds age) {
        std::filesystem::path file = folder / name;
        // The stream is a temporary, closed at the end of this statement. Were it still open, its
        // late flush would set the modification time back to the present after the next line has
        // aged the file.
        std::ofstream(file) << text;
        std::filesystem::last_write_time(file, now - age);
        return file;
    };
    EXPECT_TRUE(isTextFileDue(folder / "missing.txt", now));
    EXPECT_FALSE(isTextFileDue(write("a.txt", "! Expires: 2 days\n||a.example^\n", 47h), now));
    EXPECT_TRUE(isTextFileDue(write("b.txt", "! Expires: 2 days\n||a.example^\n", 49h), now));
    // Without a header line the default of 96h applies, so 95h is fresh and 97h is due.
    EXPECT_FALSE(isTextFileDue(write("c.txt", "||a.example^\n", 95h), now));
    EXPECT_TRUE(isTextFileDue(write("d.txt", "||a.example^\n", 97h), now));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace velmora
