/*
 * Converts the user's text and keeps the text and the result as two files. Checking and saving
 * share one conversion, which gathers the failed rules through a client while it runs; saving then
 * writes both files and asks for the reload even when a write failed. Changing the trust switch
 * saves the stored text again, because trust decides which of its rules convert.
 */
#include "Velmora/Updates/UserRules.h"

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "Velmora/Platform/AtomicFile.h"
#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Updates/UpdatePipeline.h"

namespace velmora {
namespace {

std::string customBlocker()
{
    return std::string(blockerIdentifierPrefix) + "custom";
}

// Every rule the user wrote that fails is shown with its line; the advanced
// rules (for the engine) are counted, not written.
class UserRulesClient final : public ConversionClient {
public:
    // Keeps a reference to the caller's vector, which must outlive the client.
    explicit UserRulesClient(std::vector<UserRules::Failure>& failures) : m_failures(failures) { }

    AdvancedOutput advancedOutput() const override { return AdvancedOutput::counted; }
    bool observesFailures() const override { return true; }
    void ruleFailed(std::size_t lineIndex, std::string_view rule, std::string_view reason) override
    {
        m_failures.push_back({ lineIndex + 1, std::string(rule), std::string(reason) });
    }

private:
    std::vector<UserRules::Failure>& m_failures;
};

} // namespace

std::filesystem::path UserRules::rulesFile(const AppPaths& paths)
{
    return paths.container() / "user-rules.json";
}

std::string UserRules::text() const
{
    // No stored text and an empty one look the same here, so setTrusted asks for the file itself.
    return readWholeFile(m_services.paths().userRules()).value_or("");
}

bool UserRules::trusted() const
{
    return m_services.userDefaults().boolean(trustKey).value_or(false);
}

// A null `json` means that only the counts and failures are wanted, as in check().
UserRules::Outcome UserRules::convert(std::string_view text, bool trusted, std::string* json) const
{
    Outcome outcome;
    UserRulesClient client(outcome.failures);
    const SafariVersion version = SafariVersion::fromNumber(UpdatePipeline::versionNumber(m_services.systemVersion()));
    // Every rule the user wrote is meant: wide hiding rules are kept.
    ConversionResult result = ContentBlockerConverter().convertText(text,
        { .safariVersion = version,
            .advancedBlocking = true,
            .trustedLines = trusted ? TrustedLines::all() : TrustedLines::none(),
            .client = &client });
    outcome.rulesCount = result.totalConvertedCount;
    outcome.errorsCount = result.errorsCount;
    if (json)
        *json = std::move(result.converted);
    return outcome;
}

UserRules::Outcome UserRules::check(std::string_view text) const
{
    return convert(text, trusted(), nullptr);
}

// The rules file is written only once the text has been, so a failed write of the text leaves both
// earlier files in place and `stored` false.
UserRules::Outcome UserRules::save(std::string_view text)
{
    std::string json;
    Outcome outcome = convert(text, trusted(), &json);
    const AppPaths& paths = m_services.paths();
    std::error_code error;
    // Errors are not looked at here: without its folder the write below fails, and `stored`
    // reports it.
    std::filesystem::create_directories(paths.container(), error);
    std::filesystem::create_directories(paths.userRules().parent_path(), error);
    // The user's words first: should the rules file fail, they are kept.
    outcome.stored = writeFileAtomically(paths.userRules(), text) && writeFileAtomically(rulesFile(paths), json);
    m_services.contentBlockerManager().reload(customBlocker());
    return outcome;
}

bool UserRules::clear()
{
    const AppPaths& paths = m_services.paths();
    std::error_code error;
    std::filesystem::remove(rulesFile(paths), error);
    std::filesystem::remove(paths.userRules(), error);
    m_services.contentBlockerManager().reload(customBlocker());
    // Asks the disk, because remove() also returns false for a file that was never there; clearing
    // when nothing is stored thus succeeds.
    return !std::filesystem::exists(rulesFile(paths), error) && !std::filesystem::exists(paths.userRules(), error);
}

UserRules::Outcome UserRules::setTrusted(bool trusted)
{
    // Must come before save(), which reads the switch back through trusted().
    m_services.userDefaults().setBool(trustKey, trusted);
    m_services.userDefaults().synchronize();
    std::error_code error;
    // With no text there is nothing to convert. Going on to save() would create an empty text and
    // a rules file for it; returning here also skips the reload and counts as stored.
    if (!std::filesystem::exists(m_services.paths().userRules(), error)) {
        Outcome nothingStored;
        nothingStored.stored = true;
        return nothingStored;
    }
    return save(text());
}

} // namespace velmora
