/*
 * Decides whether a downloaded list is old enough to be fetched again. isTextFileDue() takes the
 * file's modification time as the time of download and reads the head of the text; expiryPeriod()
 * finds the period stated there, and isDue() compares the two. A missing or unreadable statement
 * gives defaultExpiry, and isDue() lets no period count as shorter than minimumExpiry.
 */
#include "Velmora/Updates/ListExpiry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <string>

namespace velmora {
namespace {

// Header lines read for the expiry; lists put it among their first lines.
constexpr int headerLinesRead = 64;

// The carriage return counts as a blank, so lines ending in "\r\n" read like the others.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The result points into the text passed in, which must outlive it.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // The casts matter: tolower() is undefined for negative values, which bytes above
               // 127 can be as plain char.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// "4 days (update frequency)", "12 hours", "1 day", "5d", "6h".
std::optional<std::chrono::seconds> parsePeriod(std::string_view value)
{
    // from_chars() skips no leading blanks, so they have to go first.
    value = trimmed(value);
    unsigned long long amount = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), amount);
    // The upper limit also keeps the conversion in range: 100000 days are 8,640,000,000 seconds.
    if (error != std::errc() || end == value.data() || amount > 100000)
        return std::nullopt;
    std::string_view unit = trimmed(value.substr(static_cast<std::size_t>(end - value.data())));
    // For "4 days (update frequency)" the number ends after the 4, and the unit is cut at the next
    // blank or bracket to "days".
    unit = unit.substr(0, unit.find_first_of(" \t("));
    auto is = [&](std::initializer_list<std::string_view> names) {
        return std::ranges::any_of(names, [&](std::string_view name) {
            // The sizes must agree as well, or "days" would pass for any unit that merely begins
            // with it.
            return unit.size() == name.size() && startsWithNoCase(unit, name);
        });
    };
    if (is({ "h", "hour", "hours" }))
        return std::chrono::hours(amount);
    if (is({ "d", "day", "days" }))
        return std::chrono::days(amount);
    // A number without a known unit, such as "5" or "2 weeks", is no period.
    return std::nullopt;
}

} // namespace

std::chrono::seconds expiryPeriod(std::string_view listText)
{
    constexpr std::string_view key = "expires:";
    int lines = 0;
    while (!listText.empty() && lines++ < headerLinesRead) {
        std::size_t end = listText.find('\n');
        std::string_view line = trimmed(listText.substr(0, end));
        listText = end == std::string_view::npos ? std::string_view {} : listText.substr(end + 1);
        if (line.empty())
            continue;
        if (line.front() == '[') // "[Adblock Plus 2.0]"
            continue;
        // "!" comments, and "# " comments of hosts-style lists ("##" begins a rule).
        bool comment = line.front() == '!' || (line.front() == '#' && (line.size() == 1 || isSpace(line[1])));
        if (!comment)
            break; // the rules have begun
        line = trimmed(line.substr(1));
        if (!startsWithNoCase(line, key))
            continue;
        std::optional<std::chrono::seconds> period = parsePeriod(line.substr(key.size()));
        // The first expiry line decides; after an unreadable one no later line is tried.
        if (!period)
            return defaultExpiry;
        return std::max(*period, minimumExpiry);
    }
    return defaultExpiry;
}

bool isDue(std::optional<std::filesystem::file_time_type> downloaded, std::chrono::seconds period,
    std::filesystem::file_time_type now)
{
    // No download time means there is no copy to keep using.
    if (!downloaded)
        return true;
    return now - *downloaded >= std::max(period, minimumExpiry);
}

bool isTextFileDue(const std::filesystem::path& textFile, std::filesystem::file_time_type now)
{
    std::error_code error;
    std::filesystem::file_time_type modified = std::filesystem::last_write_time(textFile, error);
    // A file that does not exist ends here too, so a list never downloaded is due.
    if (error)
        return true;
    std::ifstream in(textFile, std::ios::binary);
    std::string header(16 * 1024, '\0');
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
    // Cut to the bytes really read; otherwise a short file would be followed by zeros that look
    // like a line of text.
    header.resize(static_cast<std::size_t>(in.gcount()));
    return isDue(modified, expiryPeriod(header), now);
}

} // namespace velmora
