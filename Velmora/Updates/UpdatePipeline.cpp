/*
 * Downloads filter lists, converts them into blocker rules and words the outcome for the user.
 * downloadRuleNow checks and stores a list's text, and convertRuleNow turns a stored text into the
 * rules file and its count; each returns the path written or a ListFailure. downloadRule runs its
 * step on a worker, convertRule runs on the calling thread, and both deliver the result on the
 * main queue. reloadAllBlockers then asks the manager to reload each blocker, and reloadProblems
 * and updateResultMessage turn reports and counts into text.
 */
#include "Velmora/Updates/UpdatePipeline.h"

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "Velmora/Catalogue/TrustedLists.h"
#include "Velmora/Platform/AtomicFile.h"
#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Platform/Localization.h"
#include "Velmora/Platform/MainQueue.h"
#include "Velmora/Platform/ObjectRef.h"
#include "Velmora/Updates/ListStatus.h"

#include <glib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <atomic>
#include <charconv>
#include <fstream>
#include <sstream>

namespace velmora {
namespace {

// The converter's cancellation, answered by a GCancellable.
class CancellableHandle final : public CancellationHandle {
public:
    // Only the pointer is kept, without a reference, so the cancellable must outlive this handle.
    explicit CancellableHandle(GCancellable* cancellable) : m_cancellable(cancellable) { }
    bool isCancelled() const override { return g_cancellable_is_cancelled(m_cancellable); }

private:
    GCancellable* m_cancellable;
};

// Conversions running in the process, on any thread.
std::atomic<int> conversionsRunning { 0 };

// Counts by lifetime, so the number drops again on every way out of a conversion, early returns
// and exceptions included.
struct RunningConversion {
    RunningConversion() { ++conversionsRunning; }
    ~RunningConversion() { --conversionsRunning; }
};

// A conversion's heap (the list's text, its rules, its JSON: tens of MB for
// a large list, in the arena of whichever worker ran it) is free once it has
// ended, but the allocator keeps free pages inside its arenas for later:
// without a trim the app would stay at the high-water mark of its largest
// refresh. Once no conversion runs, what is free goes back to the system.
void returnFreedMemoryWhenIdle()
{
#ifdef __GLIBC__
    // Trimming while another conversion runs would be work wasted on arenas still in use, so it is
    // left to a later call that finds the count at zero.
    if (conversionsRunning.load() == 0)
        malloc_trim(0);
#endif
}

} // namespace

std::filesystem::path UpdatePipeline::textFile(const AppPaths& paths, std::int64_t id)
{
    return paths.files() / (std::to_string(id) + ".txt");
}

std::filesystem::path UpdatePipeline::rulesFile(const AppPaths& paths, std::int64_t id)
{
    return paths.container() / (std::to_string(id) + ".json");
}

// Each removal stands alone: a file that is missing or cannot be removed does not stop the others.
void UpdatePipeline::removeListFiles(const AppPaths& paths, std::int64_t id)
{
    std::error_code ignored;
    std::filesystem::remove(rulesFile(paths, id), ignored);
    std::filesystem::remove(textFile(paths, id), ignored);
    std::filesystem::remove(ruleCountFile(paths, id), ignored);
}

void UpdatePipeline::removeLeftoverFiles(const AppPaths& paths)
{
    // writeFileAtomically's temporary files: the file's name, a dot and six
    // letters or digits.
    auto isTemporary = [](const std::string& name) {
        // For "12.txt.aB3xY9", 13 characters long, the dot is looked for at index 6 and the six
        // characters after it are checked.
        if (name.size() < 9 || name[name.size() - 7] != '.')
            return false;
        for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
            if (!g_ascii_isalnum(name[i]))
                return false;
        }
        // An earlier dot is required as well, so "backup.abc123", whose only dot is the one before
        // the six characters, is kept.
        return name.find('.') < name.size() - 7;
    };
    auto now = std::filesystem::file_time_type::clock::now();
    for (const std::filesystem::path& folder : { paths.files(), paths.container(), paths.engineCache() }) {
        std::error_code error;
        // With the error code passed in, a folder that does not exist yet gives an empty loop
        // instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            std::error_code ignored;
            if (!entry.is_regular_file(ignored) || !isTemporary(entry.path().filename().string()))
                continue;
            auto modified = std::filesystem::last_write_time(entry.path(), ignored);
            // A younger file may belong to a write still under way, so it is left alone. One whose
            // time cannot be read is skipped too.
            if (!ignored && now - modified > std::chrono::minutes(1)) {
                g_info("Removing %s, left by a write that did not finish", entry.path().c_str());
                std::filesystem::remove(entry.path(), ignored);
            }
        }
    }
}

double UpdatePipeline::versionNumber(std::string_view systemVersion)
{
    // At most the first two dot-separated parts: "16.4.1" -> "16.4".
    std::string_view number = systemVersion;
    if (auto first = systemVersion.find('.'); first != std::string_view::npos) {
        if (auto second = systemVersion.find('.', first + 1); second != std::string_view::npos)
            number = systemVersion.substr(0, second);
    }
    double value = 0;
    // from_chars ignores the locale, so the dot is the decimal point even where the user's
    // language writes a comma.
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole text must be a number: an empty version or one like "16.4beta" falls back to 14.0.
    if (number.empty() || error != std::errc() || end != number.data() + number.size())
        return 14.0;
    return value;
}

// Nothing returned means the text is accepted; otherwise the result is the reason shown to the
// user. One line that is not a comment is enough, so a normal list is left after its first few
// lines.
std::optional<std::string> UpdatePipeline::whyNotAFilterList(std::string_view text)
{
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    std::string_view rest = text;
    // The UTF-8 byte order mark is not a blank, so left in place it would hide a leading '<' from
    // the web page test.
    if (rest.starts_with("\xEF\xBB\xBF"))
        rest.remove_prefix(3);
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    if (rest.empty())
        return "the server sent an empty list";
    if (rest.front() == '<')
        return "not a filter list (the server sent a web page)";
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view {} : rest.substr(end + 1);
        while (!line.empty() && isBlank(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && isBlank(line.back()))
            line.remove_suffix(1);
        // '#' begins a comment only when it stands alone or before a space: "# note" is a comment,
        // but "##.banner" is a hiding rule and makes the text a list.
        bool comment = line.empty() || line.front() == '!' || (line.front() == '[' && line.back() == ']')
            || (line.front() == '#' && (line.size() == 1 || line[1] == ' '));
        if (!comment)
            return std::nullopt;
    }
    return "not a filter list (no rule in it)";
}

// Blocks until the transfer ends. The stored text is replaced only after every check has passed,
// so a failed or refused download leaves the previous one in place.
StepResult UpdatePipeline::downloadRuleNow(const SafariRuleItem& item, GCancellable* cancellable) const
{
    auto failed = [&](std::string reason) {
        g_info("List %lld (%s) not downloaded: %s", static_cast<long long>(item.id), item.title.c_str(), reason.c_str());
        // The flag tells whether the cancellable was cancelled by the time of the failure,
        // whatever the reason text says.
        return std::unexpected(ListFailure { item.title, std::move(reason), item.id, g_cancellable_is_cancelled(cancellable) != FALSE });
    };
    const Downloader& downloader = m_services.downloader();
    if (!Downloader::isValidAddress(item.url))
        return failed("no valid address");
    DownloadResult body = downloader.fetch(item.url, cancellable);
    if (!body)
        return failed(body.error().message);
    // Checked with an explicit length, so a NUL byte inside the body is refused as well instead of
    // ending the text early.
    if (!g_utf8_validate_len(body->data(), body->size(), nullptr))
        return failed("not a filter list (the text is not UTF-8)");
    if (std::optional<std::string> why = whyNotAFilterList(*body))
        return failed(std::move(*why));
    std::filesystem::path file = textFile(m_services.paths(), item.id);
    std::string why;
    // The cancellation may arrive after the body is complete; without this look the old text would
    // still be overwritten.
    if (g_cancellable_is_cancelled(cancellable))
        return failed("the download was cancelled");
    if (!writeFileAtomically(file, *body, &why))
        return failed(why);
    return file;
}

// Runs wholly on the calling thread. The rules file is written last of the steps that can fail, so
// a list that cannot be converted keeps the rules of its previous conversion.
StepResult UpdatePipeline::convertRuleNow(const std::filesystem::path& textFile, const SafariRuleItem& item,
    GCancellable* cancellable) const
{
    auto failed = [&](std::string reason) {
        g_info("List %lld (%s) not converted: %s", static_cast<long long>(item.id), item.title.c_str(), reason.c_str());
        return std::unexpected(ListFailure { item.title, std::move(reason), item.id, g_cancellable_is_cancelled(cancellable) != FALSE });
    };
    if (g_cancellable_is_cancelled(cancellable))
        return failed("the conversion was cancelled");
    // Lives until this function returns, so when convertRule queues its completion this conversion
    // is no longer counted and its memory is already free to trim.
    RunningConversion running;
    std::filesystem::path container = m_services.paths().container();
    std::error_code error;
    std::filesystem::create_directories(container, error);
    if (error || !std::filesystem::is_directory(container))
        return failed("its rules cannot be written into " + container.string());

    std::optional<std::string> text = readWholeFile(textFile);
    if (!text)
        return failed("its text " + textFile.string() + " cannot be read");

    SafariVersion version = SafariVersion::fromNumber(versionNumber(m_services.systemVersion()));
    ContentBlockerConverter converter;
    // Only the few lists the project trusts keep their scripts.
    const TrustedLines trusted = isTrustedList(item, m_services.bundle()) ? TrustedLines::all() : TrustedLines::none();
    // On this thread alone (no executor): a refresh converts its lists side
    // by side on the worker pool already, and a conversion of its own
    // threads on each would put several threads on every core.
    ConversionResult result;
    CancellableHandle progress(cancellable);
    try {
        // The converter asks the handle for cancellation while it works; with no cancellable it
        // gets a null pointer instead.
        result = converter.convertText(*text, { .safariVersion = version, .optimize = true, .progress = cancellable ? &progress : nullptr, .trustedLines = trusted });
    } catch (const std::exception& error) {
        // What the converter cannot recover from (memory, an entry past
        // 4 GiB) fails this list, not the app.
        return failed(std::string("it cannot be converted: ") + error.what());
    }
    // A cancelled conversion's result is empty: it must not stand in for
    // the list's rules.
    if (g_cancellable_is_cancelled(cancellable))
        return failed("the conversion was cancelled");

    std::filesystem::path file = rulesFile(m_services.paths(), item.id);
    std::string why;
    if (!writeFileAtomically(file, result.converted, &why))
        return failed(why);
    // Written after the rules, so a failure above leaves the old count beside the old rules.
    writeRuleCount(m_services.paths(), item.id, result.convertedCount); // shown with the list; not needed to block
    return file;
}

void UpdatePipeline::downloadRule(const SafariRuleItem& item, FileCompletion done, GCancellable* cancellable) const
{
    // Holds a reference of its own, since the caller may drop the cancellable before the worker
    // gets to run.
    auto held = std::make_shared<ObjectRef<GCancellable>>(ObjectRef<GCancellable>::retain(cancellable));
    // The pipeline and the item are copied into the task because it can start after the caller's
    // own objects are gone.
    runOnGlobalQueue([pipeline = *this, item, done = std::move(done), held]() mutable {
        StepResult file = pipeline.downloadRuleNow(item, held->get());
        runOnMainQueue([done = std::move(done), file = std::move(file)] { done(file); });
    });
}

// Unlike downloadRule this does not return until the conversion is over, so it belongs on a
// worker. Only the completion is passed to the main queue.
void UpdatePipeline::convertRule(const std::filesystem::path& textFile, const SafariRuleItem& item, FileCompletion done,
    GCancellable* cancellable) const
{
    StepResult file = convertRuleNow(textFile, item, cancellable);
    runOnMainQueue([done = std::move(done), file = std::move(file)] {
        // Does nothing while other lists are still converting, so in a refresh of many lists the
        // trim comes with the completions that find none running.
        returnFreedMemoryWhenIdle();
        done(file);
    });
}

void UpdatePipeline::reloadAllBlockers() const
{
    for (std::string_view identifier : blockerIdentifiers)
        m_services.contentBlockerManager().reload(identifier);
}

std::vector<std::string> reloadProblems(const ReloadReport& report)
{
    std::vector<std::string> lines;
    // A superseded report gives no lines, even if it carries a failure or left-out lists.
    if (report.superseded)
        return lines;
    std::string name = report.identifier;
    if (name.starts_with(blockerIdentifierPrefix)) {
        // The part after the prefix makes the key: an identifier ending in "general" asks for
        // "label_safari_title_general".
        std::string key = "label_safari_title_" + name.substr(blockerIdentifierPrefix.size());
        std::string title = localized(key);
        // Getting the key itself back is taken to mean that no title exists, and the short name is
        // shown instead.
        name = title != key ? title : name.substr(blockerIdentifierPrefix.size());
    }
    if (!report.saved)
        lines.push_back(name + ": " + localized("label_blocker_not_updated") + " (" + report.failure + ")");
    // Separate from the failure above: a blocker can be saved and still report lists it had to
    // leave out, one line for each.
    for (const std::string& leftOut : report.leftOut)
        lines.push_back(name + ": " + localized("label_blocker_without_list") + " (" + leftOut + ")");
    return lines;
}

// Adds the names of failed lists to the message built from the counts. With five failures it shows
// three, then a line saying that 2 more failed. If the counts give no message, the failures are
// not shown either.
UpdateResultMessage updateResultMessage(long long succeeded, long long failed, const std::vector<ListFailure>& failures)
{
    UpdateResultMessage message = updateResultMessage(succeeded, failed);
    if (failures.empty() || message.kind == UpdateResultMessage::Kind::none)
        return message;
    constexpr std::size_t shown = 3;
    // Appended a piece at a time: g++ 12 takes "\n" + text for an
    // overlapping copy (-Wrestrict) in an optimised build.
    for (std::size_t i = 0; i < failures.size() && i < shown; ++i)
        message.text.append("\n").append(failures[i].text());
    if (failures.size() > shown)
        message.text.append("\n").append(localizedFormat("label_update_rule_more_failures", static_cast<long long>(failures.size() - shown)));
    // The text now has more lines to read, so the delay chosen from the counts is replaced.
    message.delay = namedFailureDelay;
    return message;
}

// A partial success still counts as success: 3 and 0 give one line, 3 and 2 give a success with a
// second line for the failures, and 0 and 2 give an error. With 0 and 0 a default message is
// returned.
UpdateResultMessage updateResultMessage(long long succeeded, long long failed)
{
    auto successText = [&] {
        return succeeded == 1 ? localized("label_update_rule_succeed_count")
                              : localizedFormat("label_update_rule_succeed_count_s", succeeded);
    };
    auto failureText = [&] {
        return failed == 1 ? localized("label_update_rule_error_count")
                           : localizedFormat("label_update_rule_error_count_s", failed);
    };
    if (succeeded >= 1 && failed == 0)
        return { UpdateResultMessage::Kind::success, successText(), 1.5 };
    if (succeeded >= 1 && failed >= 1)
        return { UpdateResultMessage::Kind::success, successText() + "\n" + failureText(), 1.5 };
    if (succeeded == 0 && failed >= 1)
        return { UpdateResultMessage::Kind::error, failureText(), 1.0 };
    return {};
}

} // namespace velmora
