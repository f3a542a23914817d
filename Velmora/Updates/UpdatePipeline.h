#pragma once
// The steps that turn one switched-on list into a rules file, and the
// reload of the extensions.
//
//   downloadRule(item, done)    fetches item.url on the global queue and
//                               writes files/<id>.txt; done(path) on the main
//                               queue, done(nullopt) on any failure
//   convertRule(text, item, done)  converts on the calling thread (main for a
//                               switch-on, global for a refresh) and writes
//                               <container>/<id>.json; done on the main queue.
//                               Scripts are kept only from a trusted list
//                               (Catalogue/TrustedLists.h)
//   reloadAllBlockers()         asks for a reload of all eight extensions
//
// Files are replaced atomically (written beside, then renamed), so a crash or
// a failed step leaves the earlier file whole.

#include "Velmora/Catalogue/SafariRuleItem.h"
#include "Velmora/Platform/AppServices.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

using FileCompletion = std::function<void(std::optional<std::filesystem::path>)>;

class UpdatePipeline {
public:
    explicit UpdatePipeline(AppServices services) : m_services(std::move(services)) { }

    void downloadRule(const SafariRuleItem& item, FileCompletion done) const;
    void convertRule(const std::filesystem::path& textFile, const SafariRuleItem& item, FileCompletion done) const;
    void reloadAllBlockers() const;

    // The blocking bodies of the two steps (no queue hops).
    std::optional<std::filesystem::path> downloadRuleNow(const SafariRuleItem& item) const;
    std::optional<std::filesystem::path> convertRuleNow(const std::filesystem::path& textFile, const SafariRuleItem& item) const;

    // files/<id>.txt and <container>/<id>.json.
    static std::filesystem::path textFile(const AppPaths& paths, std::int64_t id);
    static std::filesystem::path rulesFile(const AppPaths& paths, std::int64_t id);
    // Removes the files of a list (its text, rules and rule count); failures
    // are ignored.
    static void removeListFiles(const AppPaths& paths, std::int64_t id);

    // "16.4.1" -> 16.4, "17.0" -> 17.0, "18" -> 18.0, unparsable -> 14.0.
    static double versionNumber(std::string_view systemVersion);

    const AppServices& services() const { return m_services; }

private:
    AppServices m_services;
};

// The message that ends a refresh with s successes and e failures.
struct UpdateResultMessage {
    enum class Kind { none, success, error };
    Kind kind = Kind::none;
    std::string text;
    double delay = 0;
};
UpdateResultMessage updateResultMessage(long long succeeded, long long failed);

} // namespace velmora
