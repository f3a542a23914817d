#pragma once
// The steps that turn one switched-on list into a rules file, and the
// reload of the extensions.
//
//   downloadRule(item, done)    fetches item.url on the global queue and
//                               writes files/<id>.txt; done(path) on the main
//                               queue, done(failure) when it fails: no valid
//                               address, an HTTP error, a body that is not
//                               UTF-8 or not a filter list (a web page, an
//                               empty body, no rule line), a full disk
//   convertRule(text, item, done)  converts on the calling thread (main for a
//                               switch-on, global for a refresh) and writes
//                               <container>/<id>.json; done on the main queue.
//                               Scripts are kept only from a trusted list
//                               (Catalogue/TrustedLists.h). When the last
//                               conversion running has delivered, the heap
//                               the conversions freed goes back to the system
//   reloadAllBlockers()         asks for a reload of all eight extensions
//
// Either step takes a GCancellable (may be null): once it is cancelled, from
// any thread, a download stops within about a second and a conversion at its
// next check, and the step fails with `cancelled` set, writing nothing.
//
// Files are replaced atomically (written beside, then renamed), so a crash or
// a failed step leaves the earlier file whole; a failure says which list
// failed and why (ListFailure), for the messages.

#include "Velmora/Catalogue/SafariRuleItem.h"
#include "Velmora/Platform/AppServices.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Why one list's step failed: the list's title and the reason, e.g.
// "EasyList: HTTP 404", "EasyList: not a filter list (the server sent a web
// page)", "EasyList: no space left on the disk".
struct ListFailure {
    std::string title;
    std::string reason;
    std::int64_t id = 0;
    bool cancelled = false; // the step's cancellable was cancelled
    std::string text() const { return title + ": " + reason; }
};
// The file a step wrote, or why it failed.
using StepResult = std::expected<std::filesystem::path, ListFailure>;
using FileCompletion = std::function<void(StepResult)>;

class UpdatePipeline {
public:
    explicit UpdatePipeline(AppServices services) : m_services(std::move(services)) { }

    void downloadRule(const SafariRuleItem& item, FileCompletion done, GCancellable* cancellable = nullptr) const;
    void convertRule(const std::filesystem::path& textFile, const SafariRuleItem& item, FileCompletion done,
        GCancellable* cancellable = nullptr) const;
    void reloadAllBlockers() const;

    // The blocking bodies of the two steps (no queue hops).
    StepResult downloadRuleNow(const SafariRuleItem& item, GCancellable* cancellable = nullptr) const;
    StepResult convertRuleNow(const std::filesystem::path& textFile, const SafariRuleItem& item,
        GCancellable* cancellable = nullptr) const;

    // Why a downloaded text is no filter list, or nothing when it may be one:
    // an empty body, a web page (a captive portal's or a login page: the
    // first thing in it is markup), or a text without a single rule line
    // (only blank lines, "!" comments, "[Adblock Plus]" headers and "# "
    // comments).
    static std::optional<std::string> whyNotAFilterList(std::string_view text);

    // files/<id>.txt and <container>/<id>.json.
    static std::filesystem::path textFile(const AppPaths& paths, std::int64_t id);
    static std::filesystem::path rulesFile(const AppPaths& paths, std::int64_t id);
    // Removes the files of a list (its text, rules and rule count); failures
    // are ignored.
    static void removeListFiles(const AppPaths& paths, std::int64_t id);
    // Removes the temporary files ("1.json.5OTJ13") that a write killed
    // half-way left in files/, the container and the engine cache, once they
    // are a minute old (a write still running is younger). At every start.
    static void removeLeftoverFiles(const AppPaths& paths);

    // "16.4.1" -> 16.4, "17.0" -> 17.0, "18" -> 18.0, unparsable -> 14.0.
    static double versionNumber(std::string_view systemVersion);

    const AppServices& services() const { return m_services; }

private:
    AppServices m_services;
};

// What went wrong in one reload, for the messages, or nothing when it went
// well: "Ads: not updated, the last good filter stays (no space left on the
// disk)", "Ads: compiled without a list (WebKit refused entry 3 of list X:
// Invalid action type.)", a line each. The blocker is named by its group's
// localized title.
std::vector<std::string> reloadProblems(const ReloadReport& report);

// How long a message that names a failed list stays: long enough to read
// the list's title and the reason.
inline constexpr double namedFailureDelay = 4.0;

// The message that ends a refresh with s successes and e failures. With
// `failures` it names the lists that failed and why, a line each (the first
// three, then how many more), and stays namedFailureDelay seconds.
struct UpdateResultMessage {
    enum class Kind { none, success, error };
    Kind kind = Kind::none;
    std::string text;
    double delay = 0;
};
UpdateResultMessage updateResultMessage(long long succeeded, long long failed);
UpdateResultMessage updateResultMessage(long long succeeded, long long failed, const std::vector<ListFailure>& failures);

} // namespace velmora
