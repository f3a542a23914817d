/*
 * Reads a list's state back from disk and words it for display. listStatus takes the download time
 * from the text file's modification time and the rule count from the number writeRuleCount stored,
 * leaving a field unset when its file gives nothing usable. The text functions work on that value
 * alone, and where an age is needed the caller passes the present time, so formatting does not
 * touch the disk again.
 */
#include "Velmora/Updates/ListStatus.h"

#include "Velmora/Platform/AtomicFile.h"
#include "Velmora/Platform/Localization.h"

#include <charconv>
#include <ctime>

namespace velmora {

std::filesystem::path ruleCountFile(const AppPaths& paths, std::int64_t id)
{
    return paths.files() / (std::to_string(id) + ".count");
}

bool writeRuleCount(const AppPaths& paths, std::int64_t id, long long count)
{
    return writeFileAtomically(ruleCountFile(paths, id), std::to_string(count) + "\n");
}

ListStatus listStatus(const AppPaths& paths, std::int64_t id)
{
    ListStatus status;
    std::error_code error;
    auto modified = std::filesystem::last_write_time(paths.files() / (std::to_string(id) + ".txt"), error);
    // The file clock may count from another epoch, so the time is moved to the system clock before
    // an age is taken from it.
    if (!error)
        status.updated = std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(modified));
    if (std::optional<std::string> text = readWholeFile(ruleCountFile(paths, id))) {
        long long count = 0;
        auto [end, parseError] = std::from_chars(text->data(), text->data() + text->size(), count);
        // writeRuleCount ends the number with a newline, so a sound parse stops before the end:
        // "42\n" gives 42, while "42" alone counts as cut short and leaves rules unset.
        if (parseError == std::errc() && end != text->data() && count >= 0)
            status.rules = count;
    }
    return status;
}

std::string updatedText(const ListStatus& status, std::chrono::system_clock::time_point now)
{
    if (!status.updated)
        return localized("label_list_not_downloaded");
    using namespace std::chrono;
    auto age = now - *status.updated;
    if (age < minutes(1)) // also a clock that went back
        return localized("label_list_updated_now");
    // The casts below round down, so 3 h 20 min reads as 3 hours. n is at least 1, since smaller
    // ages have already returned.
    auto pick = [](long long n, std::string_view one, std::string_view many) {
        return n == 1 ? localized(one) : localizedFormat(many, n);
    };
    if (age < hours(1))
        return pick(duration_cast<minutes>(age).count(), "label_list_updated_minute", "label_list_updated_minutes");
    if (age < days(1))
        return pick(duration_cast<hours>(age).count(), "label_list_updated_hour", "label_list_updated_hours");
    return pick(duration_cast<days>(age).count(), "label_list_updated_day", "label_list_updated_days");
}

std::string ruleCountText(const ListStatus& status)
{
    if (!status.rules)
        return {};
    return *status.rules == 1 ? localized("label_list_rule_count") : localizedFormat("label_list_rule_count_s", *status.rules);
}

std::string statusText(const ListStatus& status, std::chrono::system_clock::time_point now)
{
    std::string text = updatedText(status, now);
    // A count without a download time is not shown.
    if (std::string rules = ruleCountText(status); !rules.empty() && status.updated)
        text += " · " + rules;
    return text;
}

std::string updatedStamp(const ListStatus& status)
{
    if (!status.updated)
        return "never";
    std::time_t time = std::chrono::system_clock::to_time_t(*status.updated);
    std::tm local {};
    localtime_r(&time, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &local);
    return stamp;
}

} // namespace velmora
