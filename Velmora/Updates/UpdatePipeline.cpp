#include "Velmora/Updates/UpdatePipeline.h"

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "Velmora/Catalogue/TrustedLists.h"
#include "Velmora/Platform/AtomicFile.h"
#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Platform/Localization.h"
#include "Velmora/Platform/MainQueue.h"
#include "Velmora/Updates/ListStatus.h"

#include <glib.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace velmora {

std::filesystem::path UpdatePipeline::textFile(const AppPaths& paths, std::int64_t id)
{
    return paths.files() / (std::to_string(id) + ".txt");
}

std::filesystem::path UpdatePipeline::rulesFile(const AppPaths& paths, std::int64_t id)
{
    return paths.container() / (std::to_string(id) + ".json");
}

void UpdatePipeline::removeListFiles(const AppPaths& paths, std::int64_t id)
{
    std::error_code ignored;
    std::filesystem::remove(rulesFile(paths, id), ignored);
    std::filesystem::remove(textFile(paths, id), ignored);
    std::filesystem::remove(ruleCountFile(paths, id), ignored);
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
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || error != std::errc() || end != number.data() + number.size())
        return 14.0;
    return value;
}

std::optional<std::filesystem::path> UpdatePipeline::downloadRuleNow(const SafariRuleItem& item) const
{
    const Downloader& downloader = m_services.downloader();
    if (!Downloader::isValidAddress(item.url))
        return std::nullopt;
    DownloadResult body = downloader.fetch(item.url);
    if (!body) {
        g_info("List %lld not downloaded: %s", static_cast<long long>(item.id), body.error().message.c_str());
        return std::nullopt;
    }
    if (!g_utf8_validate_len(body->data(), body->size(), nullptr)) {
        g_info("List %lld not stored: the text is not UTF-8", static_cast<long long>(item.id));
        return std::nullopt;
    }
    std::filesystem::path file = textFile(m_services.paths(), item.id);
    if (!writeFileAtomically(file, *body))
        return std::nullopt;
    return file;
}

std::optional<std::filesystem::path> UpdatePipeline::convertRuleNow(const std::filesystem::path& textFile, const SafariRuleItem& item) const
{
    std::filesystem::path container = m_services.paths().container();
    std::error_code error;
    std::filesystem::create_directories(container, error);
    if (error || !std::filesystem::is_directory(container))
        return std::nullopt;

    std::optional<std::string> text = readWholeFile(textFile);
    if (!text)
        return std::nullopt;

    SafariVersion version = SafariVersion::fromNumber(versionNumber(m_services.systemVersion()));
    ContentBlockerConverter converter;
    // Only the few lists the project trusts keep their scripts.
    const TrustedLines trusted = isTrustedList(item, m_services.bundle()) ? TrustedLines::all() : TrustedLines::none();
    ConversionResult result = converter.convertText(*text, { .safariVersion = version, .optimize = true, .trustedLines = trusted });

    std::filesystem::path file = rulesFile(m_services.paths(), item.id);
    if (!writeFileAtomically(file, result.converted))
        return std::nullopt;
    writeRuleCount(m_services.paths(), item.id, result.convertedCount); // shown with the list; not needed to block
    return file;
}

void UpdatePipeline::downloadRule(const SafariRuleItem& item, FileCompletion done) const
{
    runOnGlobalQueue([pipeline = *this, item, done = std::move(done)]() mutable {
        auto file = pipeline.downloadRuleNow(item);
        runOnMainQueue([done = std::move(done), file = std::move(file)] { done(file); });
    });
}

void UpdatePipeline::convertRule(const std::filesystem::path& textFile, const SafariRuleItem& item, FileCompletion done) const
{
    auto file = convertRuleNow(textFile, item);
    runOnMainQueue([done = std::move(done), file = std::move(file)] { done(file); });
}

void UpdatePipeline::reloadAllBlockers() const
{
    for (std::string_view identifier : blockerIdentifiers)
        m_services.contentBlockerManager().reload(identifier);
}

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
