// Exceptions that reach every content blocker, with real WebKit: the lists
// are merged and compiled as the app does (blockerSources, the compiling
// child), pages served on loopback. An exception in one list lifts what a
// list of another blocker blocks or hides; the allow list lifts it all.

#include "Velmora/Browser/Window/BrowserView.h"

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "Velmora/Browser/Window/BrowserTestSupport.h"
#include "Velmora/Catalogue/CatalogueDocument.h"
#include "Velmora/Catalogue/CatalogueKind.h"
#include "Velmora/Platform/AllowList.h"
#include "Velmora/Platform/ContentBlockerManager.h"
#include "Velmora/Updates/ExtensionFeeds.h"
#include "Velmora/Updates/UpdatePipeline.h"

#include <gtest/gtest.h>

namespace velmora::browser {
namespace {

using namespace velmora::browser::testing;
using namespace std::chrono_literals;

const std::string general = "com.vorlet.net.general";
const std::string trackers = "com.vorlet.net.trackers";

TEST(CrossBlockerExceptions, AnExceptionInOneListLiftsABlockOfAnotherBlocker)
{
    ASSERT_TRUE(initDisplay());
    auto folder = std::filesystem::path(::testing::TempDir()) / "velmora-cross-blocker";
    std::filesystem::remove_all(folder);
    AppPaths paths = AppPaths::underFolder(folder);
    auto userDefaults = std::make_shared<MemoryUserDefaults>();
    auto bundle = std::make_shared<MemoryBundle>();

    LoopbackServer server;
    server.serve("/ads/tracker.js", "text/javascript", "window.trackerRan = true;");
    server.serve("/ok.js", "text/javascript", "window.okRan = true;");
    server.serve("/ads/banner.png", "image/png", pixelPng());
    server.serve("/pixel.png", "image/png", pixelPng());
    server.serveHtml("/page.html",
        "<!DOCTYPE html><title>t</title><script src=\"/ads/tracker.js\"></script><script src=\"/ok.js\"></script>"
        "<img id=\"banner\" src=\"/ads/banner.png\"><img id=\"pixel\" src=\"/pixel.png\"><div class=\"ad-box\" id=\"box\">ad</div>");

    // The Ads blocker blocks and hides; a list of the Privacy blocker holds
    // the exceptions. A second list of the Ads blocker has exceptions of its
    // own to hiding, which must lift no blocking
    // of the list before it.
    auto writeListFiles = [&](std::int64_t id, const std::vector<std::string>& rules) {
        writeList(paths, std::to_string(id) + ".txt", rules);
        std::filesystem::create_directories(paths.container());
        std::string text;
        for (const std::string& rule : rules)
            text += rule + "\n";
        ContentBlockerConverter converter;
        std::ofstream(UpdatePipeline::rulesFile(paths, id)) << converter.convertText(text, { .safariVersion = SafariVersion::safari16_4(), .optimize = true }).converted;
    };
    writeListFiles(1, { "/ads/tracker.js", "/ads/banner.png", "page.localhost,hide.localhost,127.0.0.1,own.localhost,generic.localhost,merged.localhost,mergedhide.localhost##.ad-box",
                          "@@||own.localhost^$generichide" });
    writeListFiles(2, { "@@||page.localhost^$document", "@@||hide.localhost^$elemhide", "@@||generic.localhost^$generichide" });
    writeListFiles(3, { "other.localhost##.other", "@@||merged.localhost^$generichide", "@@||mergedhide.localhost^$elemhide" });
    Catalogue catalogue { { "general", { SafariRuleItem { 1, "", "Ads list", "", 0, "http://127.0.0.1/1.txt", "ads", true },
                                          SafariRuleItem { 3, "", "Hiding list", "", 0, "http://127.0.0.1/3.txt", "hiding", true } } },
        { "trackers", { SafariRuleItem { 2, "", "Exceptions list", "", 0, "http://127.0.0.1/2.txt", "exceptions", true } } } };
    std::string document = encodeCatalogue(catalogue);
    userDefaults->setData(userDefaultsKey(CatalogueKind::category), Bytes(document.begin(), document.end()));
    BrowserSettings(paths.browserSettings()).setEnabled(general, true);
    BrowserSettings(paths.browserSettings()).setEnabled(trackers, true);

    FilterStoreBlockerManager manager(paths, [&](std::string_view identifier) { return blockerSources(identifier, paths, *userDefaults, *bundle); });
    std::vector<ReloadReport> reports;
    manager.addReloadObserver([&](const ReloadReport& report) { reports.push_back(report); });
    auto reloadBoth = [&] {
        reports.clear();
        manager.reload(general);
        manager.reload(trackers);
        ASSERT_TRUE(waitFor([&] { return manager.pendingReloads() == 0; }, 120s));
        for (const ReloadReport& report : reports) {
            EXPECT_TRUE(report.saved) << report.identifier << ": " << report.failure;
            EXPECT_TRUE(report.leftOut.empty()) << report.identifier;
        }
    };
    reloadBoth();

    BrowserView::Options options;
    options.engineSources = appEngineSources(paths, userDefaults, bundle);
    BrowserView view(paths, std::move(options));
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_child(window, GTK_WIDGET(view.webView()));
    gtk_window_present(window);
    ASSERT_TRUE(waitFor([&] { return view.engineReady() && view.contentFilters().active().size() == 2; }));
    // The filters as the store holds them now: a reload started after the
    // last one was installed (one still running may have started before).
    auto loadFilters = [&] {
        for (int twice = 0; twice < 2; ++twice) {
            unsigned before = view.contentFilters().reloadCount();
            view.contentFilters().reload();
            ASSERT_TRUE(waitFor([&] { return view.contentFilters().reloadCount() > before; }, 30s));
        }
    };
    loadFilters();

    const std::string state = "[window.trackerRan === true, document.getElementById('banner').naturalWidth, "
                              "getComputedStyle(document.getElementById('box')).display !== 'none']";
    auto visit = [&](const std::string& host) {
        EXPECT_TRUE(loadAndWait(view.webView(), [&] { view.load(server.origin(host) + "/page.html"); })) << host;
        return evaluate(view.webView(), "return " + state + ";");
    };
    // No exception: blocked and hidden.
    EXPECT_EQ(visit("127.0.0.1"), "[false,0,false]");
    // $document in the Privacy blocker's list lifts the Ads blocker's blocking and hiding.
    EXPECT_EQ(visit("page.localhost"), "[true,1,true]");
    // $elemhide lifts only the hiding: the requests stay blocked.
    EXPECT_EQ(visit("hide.localhost"), "[false,0,true]");
    // $generichide is about generic hiding only: the site's own hiding rule
    // stays, whether the exception is in its list or another blocker's.
    EXPECT_EQ(visit("own.localhost"), "[false,0,false]");
    EXPECT_EQ(visit("generic.localhost"), "[false,0,false]");
    // The second list's exceptions lift no blocking of the list before it;
    // $elemhide lifts its hiding.
    EXPECT_EQ(visit("merged.localhost"), "[false,0,false]");
    EXPECT_EQ(visit("mergedhide.localhost"), "[false,0,true]");

    // The allow list lifts everything on its site, in every blocker.
    AllowList(*userDefaults).add({ "127.0.0.1" });
    reloadBoth();
    loadFilters();
    EXPECT_EQ(visit("127.0.0.1"), "[true,1,true]");
    EXPECT_EQ(visit("hide.localhost"), "[false,0,true]");
    gtk_window_destroy(window);
}

} // namespace
} // namespace velmora::browser
