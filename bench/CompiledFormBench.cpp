// What the user waits for in WebKit, with the app's default lists (EasyList
// and uBlock's filters in one content blocker, EasyPrivacy in another), for
// the converter's entries as they are and for the cheaper form the content
// blockers are compiled in (Velmora/Platform/CompiledForm.h):
// - WebKit's compile time of each blocker;
// - page loads in a warm web view with both blockers, against the same page
//   with nothing enabled (a loopback page with 30 subresources, none
//   blocked; loads alternate between the views; medians), and the first
//   load of a new web process likewise.
// Needs a display: `xvfb-run -a build/bin/compiledform_bench [ROUNDS]`.

#include "BenchLists.h"
#include "BenchServer.h"

#include "ContentBlockerConverter/ContentBlockerConverter.h"
#include "Velmora/Platform/CompiledForm.h"

#include <adwaita.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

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
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The entries of the lists, converted as the app converts them, one array.
nlohmann::json convertedEntries(const std::vector<std::string>& paths)
{
    // The order of `paths` carries over into the array. WebKit's ignore-previous-rules entries act
    // on what stands before them, so an exception in a later list can lift an earlier list's
    // block, but not the other way round.
    nlohmann::json merged = nlohmann::json::array();
    for (const std::string& path : paths) {
        std::string text = bench::readFile(path);
        if (text.empty()) {
            std::fprintf(stderr, "cannot read %s (webext-ublock-origin-firefox)\n", path.c_str());
            std::exit(1);
        }
        // A converter for each list, so the lists are converted independently and meet only in the
        // merged array.
        ContentBlockerConverter converter;
        ConversionResult result = converter.convertText(text, { .safariVersion = SafariVersion::safari16_4(), .optimize = true });
        for (auto& entry : nlohmann::json::parse(result.converted))
            merged.push_back(std::move(entry));
    }
    return merged;
}

// Compiles `json` into the store; returns the filter and the seconds taken.
std::pair<WebKitUserContentFilter*, double> compile(WebKitUserContentFilterStore* store, const std::string& identifier, const std::string& json)
{
    // The copy into GBytes is made before the clock starts, and the caller has already turned the
    // JSON into text, so neither counts as compile time.
    GBytes* bytes = g_bytes_new(json.data(), json.size());
    // Shared with the callback through a pointer into this stack frame, which is why the function
    // waits for `done` before it reads the filter or returns.
    struct Saved {
        bool done = false;
        WebKitUserContentFilter* filter = nullptr;
    } saved;
    auto start = Clock::now();
    webkit_user_content_filter_store_save(store, identifier.c_str(), bytes, nullptr,
        +[](GObject* object, GAsyncResult* async, gpointer data) {
            auto* saved = static_cast<Saved*>(data);
            // The finish call gives a reference of its own, which passes to the caller. On failure
            // it is null, and `done` is still set, so the wait ends either way.
            saved->filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(object), async, nullptr);
            saved->done = true;
        }, &saved);
    runUntil([&] { return saved.done; });
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    g_bytes_unref(bytes);
    // Each table row compares two compiled forms, so a missing one ends the whole run.
    if (!saved.filter) {
        std::fprintf(stderr, "%s did not compile\n", identifier.c_str());
        std::exit(1);
    }
    return { saved.filter, seconds };
}

// Wall time from the request to the finished event. The loopback server runs on this same main
// loop, so its answers are sent during the wait and are included.
double loadMilliseconds(WebKitWebView* view, const std::string& address)
{
    bool finished = false;
    // Connected before the load starts, so that the finished event can't slip by unseen.
    gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
        if (event == WEBKIT_LOAD_FINISHED)
            *static_cast<bool*>(done) = true;
    }), &finished);
    auto start = Clock::now();
    webkit_web_view_load_uri(view, address.c_str());
    runUntil([&] { return finished; });
    auto elapsed = Clock::now() - start;
    // The warm views are loaded again and again. Without this, old handlers would pile up and
    // write to a flag that no longer exists.
    g_signal_handler_disconnect(view, handler);
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// A view in a window; with `freshProcess`, in a web context of its own, so
// that its first load starts a new web process.
WebKitWebView* newView(const std::vector<WebKitUserContentFilter*>& filters, GtkWindow** windowOut = nullptr, bool freshProcess = false)
{
    // The filters are attached to the manager before the view exists, so they already apply to its
    // first load. The manager holds its own references, which lets one compiled filter serve many
    // views.
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    for (WebKitUserContentFilter* filter : filters)
        webkit_user_content_manager_add_filter(manager, filter);
    WebKitWebContext* context = freshProcess ? webkit_web_context_new() : nullptr;
    // Manager and context can only be set while the view is being constructed, hence the two
    // property lists in place of setters afterwards.
    auto* view = WEBKIT_WEB_VIEW(context
            ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, "web-context", context, nullptr)
            : g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    // The view keeps what it needs; these only give up the references made here.
    g_object_unref(manager);
    if (context)
        g_object_unref(context);
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    // The window takes over the new view, so the pointer returned is good only while the window
    // lives. A caller that wants to end the view asks for `windowOut` and destroys the window.
    gtk_window_set_child(window, GTK_WIDGET(view));
    gtk_window_present(window);
    if (windowOut)
        *windowOut = window;
    return view;
}

} // namespace

// Runs three measurements in turn: compile times, loads in warm views and first loads in new web
// processes. The filters compiled in the first are reused by the other two.
int main(int argc, char** argv)
{
    adw_init();
    // At least 3 rounds: an argument that isn't a number reads as 0 and is raised to 3.
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;
    fs::path root = fs::temp_directory_path() / ("velmora-compiled-form-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(root.c_str());

    struct Blocker {
        const char* name;
        nlohmann::json converted;
    };
    // Both conversions finish here, before any timing begins.
    std::vector<Blocker> blockers = {
        { "general (EasyList + uBlock filters)", convertedEntries({ bench::easyListPath(), bench::ublockFiltersPath() }) },
        { "trackers (EasyPrivacy)", convertedEntries({ bench::easyPrivacyPath() }) },
    };
    // The file's text ends in its own line break, so the format has none. The load is printed
    // again at the end, to show whether other work may have disturbed the times.
    std::printf("load %s", bench::readFile("/proc/loadavg").c_str());
    std::printf("%-38s %9s %9s %10s %10s %7s\n", "WebKit compile", "entries", "cheaper", "as is (s)", "cheaper (s)", "ratio");
    std::vector<WebKitUserContentFilter*> asIs, cheaper;
    int number = 0;
    for (Blocker& blocker : blockers) {
        // A copy, because the rewrite changes its argument and the untouched entries are still
        // needed for the other compile and for the count.
        nlohmann::json rewritten = blocker.converted;
        rewriteForCompiling(rewritten);
        // Each form of each blocker gets its own identifier, from "as-is-0" to "cheaper-1", so no
        // save replaces an earlier filter in the store.
        auto [original, originalSeconds] = compile(store, "as-is-" + std::to_string(number), blocker.converted.dump());
        auto [faster, fasterSeconds] = compile(store, "cheaper-" + std::to_string(number), rewritten.dump());
        ++number;
        asIs.push_back(original);
        cheaper.push_back(faster);
        // Below 1 the cheaper form compiles faster: 2.0 s down to 1.0 s prints 0.50.
        std::printf("%-38s %9zu %9zu %10.2f %10.2f %7.2f\n", blocker.name, blocker.converted.size(), rewritten.size(),
            originalSeconds, fasterSeconds, fasterSeconds / originalSeconds);
    }

    bench::PageServer server;
    const std::string origin = server.origin();
    std::string html = "<!DOCTYPE html><title>bench</title><style>.box{width:10px;height:10px}</style>";
    // Each pass adds a script, a style sheet and an image, 30 subresources in all.
    for (int i = 0; i < 10; ++i) {
        std::string script = "/static/app" + std::to_string(i) + ".js";
        server[script] = { "text/javascript", "window.n = (window.n || 0) + 1;" };
        html += "<script src=\"" + script + "\"></script>";
        std::string sheet = "/static/style" + std::to_string(i) + ".css";
        server[sheet] = { "text/css", ".c" + std::to_string(i) + " { color: red }" };
        html += "<link rel=\"stylesheet\" href=\"" + sheet + "\"><div class=\"box c" + std::to_string(i) + "\">" + std::to_string(i) + "</div>";
        std::string image = "/media/photo" + std::to_string(i) + ".svg";
        server[image] = { "image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>" };
        html += "<img src=\"" + image + "\">";
    }
    for (int i = 0; i < 200; ++i)
        html += "<p class=\"text\">Paragraph " + std::to_string(i) + " of ordinary content.</p>";
    server["/page.html"] = { "text/html", html };

    // Index 0 is nothing enabled, 1 the entries as they are, 2 the cheaper form; `times`,
    // `filterSets` and `fresh` follow the same order.
    WebKitWebView* views[] = { newView({}), newView(asIs), newView(cheaper) };
    constexpr int warmup = 3;
    std::vector<double> times[3];
    // With the default 21 rounds, i runs from 0 to 23 and the first 3 are dropped. The three views
    // take turns within each round, so a slow spell touches them alike.
    for (int i = 0; i < warmup + rounds; ++i) {
        // A new query makes each round's page address new, while the server, which matches the
        // path alone, returns the same body.
        std::string address = origin + "/page.html?round=" + std::to_string(i);
        for (int v = 0; v < 3; ++v) {
            double ms = loadMilliseconds(views[v], address);
            if (i >= warmup)
                times[v].push_back(ms);
        }
    }
    // For 21 times this is the value at index 10 after sorting, so a few slow outliers don't move
    // it.
    double plain = median(times[0]), original = median(times[1]), faster = median(times[2]);
    std::printf("page load, warm view, median of %d:  nothing %.2f ms  as is %.2f ms (%.2fx)  cheaper %.2f ms (%.2fx)\n",
        rounds, plain, original, original / plain, faster, faster / plain);

    // The first load in a new web process: the process reads the compiled
    // filters from the store before its first request.
    const std::vector<WebKitUserContentFilter*>* filterSets[] = { nullptr, &asIs, &cheaper };
    std::vector<double> fresh[3];
    // Half as many, but at least 3: 21 rounds give 10 here, and the median of 10 is the upper of
    // the two middle values.
    const int freshRounds = std::max(3, rounds / 2);
    // No warm-up rounds, since the cold start is what is being measured.
    for (int i = 0; i < freshRounds; ++i) {
        std::string address = origin + "/page.html?fresh=" + std::to_string(i);
        for (int v = 0; v < 3; ++v) {
            GtkWindow* window = nullptr;
            // Made outside the timed span, which covers only the load. A null entry in
            // `filterSets` becomes an empty filter list.
            WebKitWebView* view = newView(filterSets[v] ? *filterSets[v] : std::vector<WebKitUserContentFilter*> {}, &window, true);
            fresh[v].push_back(loadMilliseconds(view, address));
            // Closed before the next view is made, so that finished pages don't accumulate and
            // compete with later loads.
            gtk_window_destroy(window);
        }
    }
    double freshPlain = median(fresh[0]), freshOriginal = median(fresh[1]), freshFaster = median(fresh[2]);
    std::printf("page load, new web process, median of %d:  nothing %.2f ms  as is %.2f ms (%.2fx)  cheaper %.2f ms (%.2fx)\n",
        freshRounds, freshPlain, freshOriginal, freshOriginal / freshPlain, freshFaster, freshFaster / freshPlain);
    std::printf("load %s", bench::readFile("/proc/loadavg").c_str());
    // The store has to stay until the last new process has loaded its page, because each one reads
    // its filters from there.
    fs::remove_all(root);
    return 0;
}
