// The browser side's cost, as ratios measured in one run (needs a display:
// `xvfb-run -a build/bin/browser_bench`):
// - page-load overhead: a loopback page with 24 subresources, loaded with
//   EasyList and uBlock's filters as an enabled content blocker and as the
//   extension host's lists, against the same page with nothing enabled;
// - engine lookup per navigation: the host's answer for a new address (and
//   for a repeated one), against the plain page load.
// Loads alternate between the two browsers; medians of the load times.

#include "BenchLists.h"
#include "BenchServer.h"

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "Velmora/Browser/Window/BrowserView.h"
#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Platform/BrowserSettings.h"
#include "Velmora/Platform/CompiledForm.h"

#include <adwaita.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace {

using namespace velmora;
using bench::median;
using bench::runUntil;
using namespace velmora::browser;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Leaves a compiled filter on disk under `paths`, where a browser view made later on the same
// folders can pick it up. It blocks on the main loop until WebKit's asynchronous save has called
// back, so the store is complete when it returns.
void saveFilter(const AppPaths& paths, const std::vector<std::string>& rules)
{
    ContentBlockerConverter converter;
    // As the app converts: optimize on (wide element-hiding entries dropped).
    ConversionResult result = converter.convertArray(rules, SafariVersion::safari16_4(), /*optimize*/ true);
    // In the form the app compiles (CompiledForm.h).
    nlohmann::json entries = nlohmann::json::parse(result.converted);
    // Rewritten in place before the dump, so the bytes handed to WebKit are the rewritten entries
    // and not the converter's own text.
    rewriteForCompiling(entries);
    const std::string compiled = entries.dump();
    fs::create_directories(paths.filterStore());
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(paths.filterStore().c_str());
    // GLib copies the text here, so the bytes don't depend on `compiled` staying alive.
    GBytes* bytes = g_bytes_new(compiled.data(), compiled.size());
    bool done = false;
    // Saved under the same identifier that main enables in the browser settings; with a different
    // one the enabled blocker would find no filter.
    webkit_user_content_filter_store_save(store, std::string(blockerIdentifiers[0]).c_str(), bytes, nullptr,
        +[](GObject* object, GAsyncResult* async, gpointer data) {
            // The finish call hands over a reference. Only the stored file matters here, so it is
            // dropped at once.
            if (WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(object), async, nullptr))
                webkit_user_content_filter_unref(filter);
            *static_cast<bool*>(data) = true;
        }, &done);
    // The callback writes through a pointer to `done` on this stack frame, so the function must
    // not return before it has run.
    runUntil([&] { return done; });
    g_bytes_unref(bytes);
    g_object_unref(store);
}

// Times one load, from the request to WebKit's finished event. PageServer answers from this same
// main loop, so the wait below also serves the page, and the server's work is part of the time.
double loadMilliseconds(BrowserView& view, const std::string& address)
{
    bool finished = false;
    // The signal needs a plain function pointer, hence a lambda without captures, turned into one
    // by the plus sign; the flag travels as user data. It is connected before the load begins so
    // that the event can't be missed.
    gulong handler = g_signal_connect(view.webView(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
        if (event == WEBKIT_LOAD_FINISHED)
            *static_cast<bool*>(done) = true;
    }), &finished);
    auto start = Clock::now();
    view.load(address);
    runUntil([&] { return finished; });
    auto elapsed = Clock::now() - start;
    // The view outlives this call but `finished` does not. A handler left behind would write to a
    // dead stack slot on the next load.
    g_signal_handler_disconnect(view.webView(), handler);
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

} // namespace

// Prepares the three data folders first, because the views read their filters and settings from
// there, then times page loads and lastly the bare lookups. The ratios are only printed: the exit
// status is 1 for an unreadable list, not for a slow result.
int main()
{
    adw_init();
    fs::path root = fs::temp_directory_path() / ("velmora-browser-bench-" + std::to_string(getpid()));
    AppPaths plain = AppPaths::underFolder(root / "plain");
    AppPaths blocking = AppPaths::underFolder(root / "blocking");
    // The same content blockers without the extension host's lists: the
    // overhead split between the two.
    AppPaths blockersOnly = AppPaths::underFolder(root / "blockers-only");

    // Both lists end up in one rule array and so in one content blocker, while `sources` keeps
    // them as separate files for the extension host.
    std::vector<std::string> rules;
    std::vector<EngineSource> sources; // the engine's lists, as the app would trust them
    for (const std::string& path : { bench::easyListPath(), bench::ublockFiltersPath() }) {
        std::string text = bench::readFile(path);
        // readFile gives the empty text for an unreadable file, so an empty list stops the run
        // here too.
        if (text.empty()) {
            std::fprintf(stderr, "cannot read %s (webext-ublock-origin-firefox)\n", path.c_str());
            return 1;
        }
        fs::create_directories(blocking.files());
        const fs::path file = blocking.files() / fs::path(path).filename().replace_extension(".txt");
        std::ofstream(file, std::ios::binary) << text;
        // The flag is true for uBlock's filters and false for EasyList.
        sources.push_back({ file, path == bench::ublockFiltersPath() });
        for (std::string& line : bench::splitLines(text))
            rules.push_back(std::move(line));
    }
    saveFilter(blocking, rules);
    BrowserSettings(blocking.browserSettings()).setEnabled(blockerIdentifiers[0], true);
    // The link's parent folder has to exist, while the link's own path must still be free.
    fs::create_directories(blockersOnly.documents());
    // The link shares the filter compiled above, so the rules are compiled once and both blocking
    // views run the same one.
    fs::create_directory_symlink(blocking.filterStore(), blockersOnly.filterStore());
    BrowserSettings(blockersOnly.browserSettings()).setEnabled(blockerIdentifiers[0], true);

    bench::PageServer server;
    const std::string origin = server.origin();
    std::string html = "<!DOCTYPE html><title>bench</title><style>.box{width:10px;height:10px}</style>";
    // Each pass adds one script and one style sheet, 24 subresources in all. The "pic" paths are
    // style sheets as well, served as text/css.
    for (int i = 0; i < 12; ++i) {
        std::string script = "/static/app" + std::to_string(i) + ".js";
        server[script] = { "text/javascript", "window.n = (window.n || 0) + 1;" };
        html += "<script src=\"" + script + "\"></script>";
        std::string image = "/static/pic" + std::to_string(i) + ".css";
        server[image] = { "text/css", ".c" + std::to_string(i) + " { color: red }" };
        html += "<link rel=\"stylesheet\" href=\"" + image + "\"><div class=\"box c" + std::to_string(i) + "\">" + std::to_string(i) + "</div>";
    }
    for (int i = 0; i < 200; ++i)
        html += "<p class=\"text\">Paragraph " + std::to_string(i) + " of ordinary content.</p>";
    server["/page.html"] = { "text/html", html };

    // The option is a function that returns a copy of the list it captured, so it can be called
    // repeatedly and doesn't depend on the caller's vector.
    auto withLists = [](std::vector<EngineSource> lists) {
        BrowserView::Options options;
        options.engineSources = [lists = std::move(lists)] { return lists; };
        return options;
    };
    BrowserView plainView(plain, withLists({}));
    BrowserView blockingView(blocking, withLists(sources));
    BrowserView blockersOnlyView(blockersOnly, withLists({}));
    BrowserView* views[3] = { &plainView, &blockingView, &blockersOnlyView };
    GtkWindow* windows[3];
    for (int i = 0; i < 3; ++i) {
        windows[i] = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(windows[i], GTK_WIDGET(views[i]->webView()));
        gtk_window_present(windows[i]);
    }
    // Loads timed before the engine is ready or the filters are attached would pass for cheap
    // blocking. The plain view has to meet the same condition, so all three start from the same
    // state.
    runUntil([&] {
        return std::ranges::all_of(views, [](BrowserView* view) { return view->engineReady() && view->contentFilters().reloadCount() > 0; });
    });

    constexpr int warmup = 3, rounds = 25;
    std::vector<double> plainTimes, blockingTimes, blockersOnlyTimes;
    // The first 3 rounds are run but not recorded; rounds 3 to 27 give 25 times per view. Loading
    // all three views in each round spreads a drift in the machine's speed over them.
    for (int i = 0; i < warmup + rounds; ++i) {
        // The query gives the page a new address each round while the subresources keep theirs.
        // The server looks up the path alone, so "/page.html?round=7" still finds "/page.html".
        std::string address = origin + "/page.html?round=" + std::to_string(i);
        double a = loadMilliseconds(plainView, address);
        double b = loadMilliseconds(blockingView, address);
        double c = loadMilliseconds(blockersOnlyView, address);
        if (i >= warmup) {
            plainTimes.push_back(a);
            blockingTimes.push_back(b);
            blockersOnlyTimes.push_back(c);
        }
    }
    PageInjection pageAnswer = blockingView.engineHost()->answerFor(origin + "/page.html");

    const EngineHost& host = *blockingView.engineHost();
    constexpr int lookups = 2000;
    auto start = Clock::now();
    // The path number makes each address new even where the host repeats: 0 and 997 both ask for
    // site0.example, but with /path/0 and /path/997.
    for (int i = 0; i < lookups; ++i)
        (void)host.answerFor("https://site" + std::to_string(i % 997) + ".example/path/" + std::to_string(i) + "?q=1");
    // A mean over all lookups, unlike the page loads' medians: 10 ms for 2000 lookups would give
    // 0.005 ms.
    double freshMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / lookups;
    start = Clock::now();
    // The loop above already asked for this very address at i = 1, so even the first of these
    // lookups is a repeat.
    for (int i = 0; i < lookups; ++i)
        (void)host.answerFor("https://site1.example/path/1?q=1");
    double repeatedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / lookups;

    double plainMs = median(plainTimes), blockingMs = median(blockingTimes), blockersOnlyMs = median(blockersOnlyTimes);
    std::printf("lists: EasyList + uBlock filters, %zu lines, %zu advanced rules\n", rules.size(), host.advancedRuleCount());
    std::printf("the page's injection: %zu bytes of style sheet, %zu scripts, %zu scriptlet calls\n",
        pageAnswer.styleSheet.size(), pageAnswer.scripts.size(), pageAnswer.scriptlets.size());
    // Counted since the view was made, so it includes the reload awaited before the first round.
    std::printf("content-filter reloads during the run: %u\n", blockingView.contentFilters().reloadCount());
    std::printf("page load, nothing enabled:      %8.2f ms (median of %d)\n", plainMs, rounds);
    std::printf("page load, blockers only:        %8.2f ms (median of %d)\n", blockersOnlyMs, rounds);
    std::printf("page load, blockers + host:      %8.2f ms (median of %d)\n", blockingMs, rounds);
    // 1 means no overhead: 50 ms against a plain 40 ms gives 1.25.
    std::printf("overhead ratio, blockers only:   %8.3f\n", blockersOnlyMs / plainMs);
    std::printf("overhead ratio, blockers + host: %8.3f\n", blockingMs / plainMs);
    std::printf("engine lookup, new address:      %8.4f ms = %.4f of a plain page load\n", freshMs, freshMs / plainMs);
    std::printf("engine lookup, repeated address: %8.4f ms = %.5f of a plain page load\n", repeatedMs, repeatedMs / plainMs);

    for (GtkWindow* window : windows)
        gtk_window_destroy(window);
    // Links are removed without being followed, so the shared filter store goes with the
    // "blocking" folder that holds it.
    fs::remove_all(root);
    return 0;
}
