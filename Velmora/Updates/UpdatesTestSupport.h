/*
 * Builds a complete set of services for each test and removes its folder afterwards. The fixture
 * makes a fresh folder, derives the paths from it and hands the in-memory stores to the services,
 * but keeps its own shared pointers to them, so a test can fill a store beforehand or read what
 * the tested code did to it. The common list addresses are routed in advance, and item() makes
 * lists that point at them. RecordingScreen turns its calls into short strings, which tests can
 * compare as text and in order.
 */
#pragma once
// Shared by the update tests: in-memory services over a temporary folder,
// a loopback server holding the lists, and a screen that records what it is
// asked to show.

#include "Velmora/Catalogue/CatalogueDocument.h"
#include "Velmora/Catalogue/CatalogueKind.h"
#include "Velmora/Platform/AppServices.h"
#include "Velmora/Platform/MainQueue.h"
#include "Velmora/Testing/LoopbackServer.h"
#include "Velmora/Updates/CatalogueScreen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

namespace velmora::testing {


// Screen calls go into `events` in the order they come; finished lists go into `updated` instead,
// so they do not appear between the screen events.
class RecordingScreen final : public CatalogueScreen {
public:
    void showLoading(bool onWindow) override { events.push_back(onWindow ? "loading:window" : "loading"); }
    void hideHud(bool animated) override { events.push_back(animated ? "hide" : "hide:now"); }
    // For example, text "No list" with delay 1.5 on the window is recorded as "error:No
    // list:1.5:window"; off the window the last part is missing.
    void showError(const std::string& text, bool onWindow, double delay) override
    {
        events.push_back("error:" + text + ":" + delayText(delay) + (onWindow ? ":window" : ""));
    }
    void showSuccess(const std::string& text, bool onWindow, double delay) override
    {
        events.push_back("success:" + text + ":" + delayText(delay) + (onWindow ? ":window" : ""));
    }
    void reloadRow(int section, int row) override { events.push_back("row:" + std::to_string(section) + ":" + std::to_string(row)); }
    void reloadTable() override { events.push_back("table"); }
    void presentCheckAlert(std::function<void(bool)> viewGuideBlock) override
    {
        events.push_back("alert");
        // Kept, not answered: a test calls `alert` itself with true or false to play the user's
        // choice.
        alert = std::move(viewGuideBlock);
    }
    void presentGuide(bool fullScreen) override { events.push_back(fullScreen ? "guide:full" : "guide"); }
    void listUpdated(const SafariRuleItem& item, bool succeeded) override
    {
        updated.push_back(std::to_string(item.id) + (succeeded ? ":ok" : ":failed"));
    }

    // A stream drops trailing zeros, so 4.0 becomes "4" and 1.5 stays "1.5", where std::to_string
    // would give "1.500000".
    static std::string delayText(double delay)
    {
        std::ostringstream text;
        text << delay;
        return text.str();
    }
    // Matches a whole event, its delay and ":window" part included, not a piece of one.
    bool saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }

    std::vector<std::string> events;
    std::vector<std::string> updated;
    std::function<void(bool)> alert;
};

// A missing file reads as an empty string, the same as an empty one; check that it exists where
// the difference matters.
inline std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

inline void writeFile(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the text can be read
    // back as soon as this returns.
    std::ofstream(file, std::ios::binary) << text;
}

// A list that converts into one blocking entry for its host.
inline std::string listFor(const std::string& host)
{
    return "! Title: " + host + "\n||" + host + "^\n";
}

struct UpdatesFixture : ::testing::Test {
    std::filesystem::path folder;
    AppPaths paths;
    std::shared_ptr<MemoryUserDefaults> userDefaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<MemoryContentBlockerManager> blockers = std::make_shared<MemoryContentBlockerManager>();
    std::shared_ptr<MemoryBundle> bundle = std::make_shared<MemoryBundle>();
    // Empty until the constructor's body fills it from the paths and stores above.
    std::optional<AppServices> services;
    LoopbackServer server;

    static std::filesystem::path freshFolder()
    {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's full name keep parallel runs and tests apart, as in
        // "updates-4242/DownloadRule.OutcomesOfTheReply". Anything an earlier process with the
        // same id left there is removed first.
        auto folder = std::filesystem::path(::testing::TempDir()) / ("updates-" + std::to_string(getpid())) / (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "files");
        return folder;
    }

    UpdatesFixture()
        : folder(freshFolder())
        , paths(AppPaths::underFolder(folder))
    {
        // The limits are short so that a slow download fails within seconds; the trickle test
        // expects the 3 in its message. "16.4.1" is the system version, which the conversion reads
        // as 16.4.
        services.emplace(paths, userDefaults, std::make_shared<MemoryKeychain>(),
            std::make_shared<Downloader>(Downloader::Options { std::chrono::seconds(2), 1 << 20, std::chrono::seconds(3) }),
            blockers, bundle, "16.4.1");
        server.route("/ads.txt", { 200, listFor("ads.example") });
        server.route("/track.txt", { 200, listFor("track.example") });
        server.route("/local.txt", { 200, listFor("local.example") });
        server.route("/gone.txt", { 404, "<html><body>Gone</body></html>", { { "Content-Type", "text/html" } } });
        // The byte E9 is an accented e in Latin-1. In UTF-8 it would need continuation bytes, and
        // a dot follows, so the text is not valid UTF-8.
        server.route("/latin1.txt", { 200, "||caf\xe9.example^\n" });
    }

    ~UpdatesFixture() override
    {
        // The overload with an error code does not throw, and an exception leaving a destructor
        // would end the whole test run.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    SafariRuleItem item(std::int64_t id, const std::string& path, bool open = false) const
    {
        // item(5, "/ads.txt") is titled "List 5", the name that failure texts begin with. An empty
        // path gives an empty address, not the server's root.
        return SafariRuleItem { id, "", "List " + std::to_string(id), "", 0, path.empty() ? "" : server.url(path), "l" + std::to_string(id), open };
    }

    void setResource(CatalogueKind kind, const Catalogue& catalogue)
    {
        // Puts the catalogue where the app's bundled documents are read; setStored puts one into
        // the user defaults instead.
        bundle->documents[std::string(resourceName(kind)) + ".json"] = encodeCatalogue(catalogue);
    }
    void setStored(CatalogueKind kind, const Catalogue& catalogue)
    {
        std::string document = encodeCatalogue(catalogue);
        userDefaults->setData(userDefaultsKey(kind), Bytes(document.begin(), document.end()));
    }
    // Gives nothing both when no catalogue is stored and when the stored bytes do not decode.
    std::optional<Catalogue> stored(CatalogueKind kind) const
    {
        auto data = userDefaults->data(userDefaultsKey(kind));
        if (!data)
            return std::nullopt;
        auto decoded = decodeCatalogue(std::string(data->begin(), data->end()));
        return decoded ? std::optional(*decoded) : std::nullopt;
    }
    // Lets queued work run for a while (nothing expected to happen).
    static void settle() { runMainQueueUntil([] { return false; }, std::chrono::milliseconds(100)); }
};

} // namespace velmora::testing
