// The per-frame answer's budget, with EasyList, EasyPrivacy and uBlock's
// filters (webext-ublock-origin-firefox) as the engine's lists, plus a
// site list that gives the loopback page a scriptlet-heavy answer (needs a
// display: `xvfb-run -a build/bin/frames_bench`):
// - handing the engine over: a new process reads the stored engine and
//   answers its first frame (FrameEngine, as the extension does, in a
//   process of its own), and the memory of its own that costs
//   (Private_Dirty in /proc/PID/smaps_rollup), also after 200 more sites;
// - each further frame: the engine's answer and the scripts made from it;
// - the time each frame's own scripts waited, as the extension reports it
//   (VELMORA_FRAME_TIMINGS, read from the standard error it shares);
// - in WebKit, paired and alternating: the time from the first byte of a
//   page to its first script, and the whole load, for
//     plain   a view whose engine has no list (the extension answers nothing),
//     before  the injection as it was made before frames had their own: the
//             page's answer as top-frame user scripts and a user style sheet,
//     frames  the view with the lists: every frame asks its web process;
//   and each view's web process's memory (PSS and private bytes);
// - fresh web processes: the first page of a new view's first process, and
//   the pages of cross-site navigations (which may change process); each
//   new process's memory after its page, with and without the lists.
// Figures are medians (with the maximum where the budget is a maximum) and
// ratios against the plain view measured in the same run.

#include "BenchLists.h"
#include "BenchServer.h"

#include "Velmora/Browser/Host/ScriptletLibrary.h"
#include "Velmora/Browser/WebProcess/FrameEngine.h"
#include "Velmora/Browser/WebProcess/FrameScripts.h"
#include "ContentBlockerEngine/Url.h"
#include "Velmora/Browser/Window/BrowserView.h"

#include <adwaita.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace velmora;
using bench::runUntil;
using namespace velmora::browser;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values.empty() ? 0 : values[values.size() / 2];
}

double maximum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::ranges::max_element(values);
}

double percentile(std::vector<double> values, double fraction)
{
    std::ranges::sort(values);
    return values.empty() ? 0 : values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

// Memory of one process from /proc: proportional set size and private
// bytes, in MB.
struct ProcessMemory {
    double pss = 0;
    double privateBytes = 0;
    double anonymous = 0; // the process's own pages: what a further process adds
    double privateDirty = 0; // written by the process itself (its heap, copies)
};

ProcessMemory memoryOf(const std::string& process)
{
    std::ifstream file("/proc/" + process + "/smaps_rollup");
    ProcessMemory memory;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string key;
        double kilobytes = 0;
        if (!(fields >> key >> kilobytes))
            continue;
        if (key == "Pss_Anon:")
            memory.anonymous = kilobytes / 1024;
        if (key == "Pss:")
            memory.pss = kilobytes / 1024;
        else if (key == "Private_Clean:" || key == "Private_Dirty:")
            memory.privateBytes += kilobytes / 1024;
        if (key == "Private_Dirty:")
            memory.privateDirty = kilobytes / 1024;
    }
    return memory;
}

ProcessMemory memoryOf(int pid)
{
    return memoryOf(std::to_string(pid));
}

bool isTagged(int pid, const std::string& module);

// The web processes that run this build's extension.
std::set<int> webProcesses(const std::string& tag)
{
    std::set<int> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        std::getline(comm, command);
        if (!command.starts_with("WebKitWebProces"))
            continue;
        int pid = std::stoi(name);
        if (isTagged(pid, tag))
            found.insert(pid);
    }
    return found;
}

struct Load {
    double loadMs = 0;
    double firstScriptMs = 0; // first byte of the page to its first script
};

Load load(WebKitWebView* view, const std::string& address)
{
    bool finished = false;
    gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
        if (event == WEBKIT_LOAD_FINISHED)
            *static_cast<bool*>(done) = true;
    }), &finished);
    auto start = Clock::now();
    webkit_web_view_load_uri(view, address.c_str());
    runUntil([&] { return finished; });
    Load result { millisecondsSince(start), 0 };
    g_signal_handler_disconnect(view, handler);
    struct Answer {
        bool done = false;
        double value = 0;
    } answer;
    webkit_web_view_evaluate_javascript(view, "window.firstScriptAt - performance.getEntriesByType('navigation')[0].responseStart", -1,
        nullptr, nullptr, nullptr, +[](GObject* object, GAsyncResult* async, gpointer data) {
            auto* answer = static_cast<Answer*>(data);
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), async, nullptr)) {
                answer->value = jsc_value_to_double(value);
                g_object_unref(value);
            }
            answer->done = true;
        }, &answer);
    runUntil([&] { return answer.done; });
    result.firstScriptMs = answer.value;
    return result;
}

GtkWindow* show(WebKitWebView* view)
{
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_child(window, GTK_WIDGET(view));
    gtk_window_present(window);
    return window;
}

// The view as it was before frames had their own answer: the page's answer
// as user scripts at document start and a user style sheet, top frame only.
WebKitWebView* viewInjectingBefore(const PageInjection& injection)
{
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    if (!injection.styleSheet.empty()) {
        WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(injection.styleSheet.c_str(),
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
        webkit_user_content_manager_add_style_sheet(manager, sheet);
        webkit_user_style_sheet_unref(sheet);
    }
    std::vector<std::string> sources = injection.scripts;
    if (!injection.scriptlets.empty())
        sources.insert(sources.begin(), renderScriptletScript(scriptletLibrarySource(), injection.scriptlets));
    for (const std::string& source : sources) {
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    }
    WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
    auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session,
        "user-content-manager", manager, nullptr)));
    g_object_unref(session);
    g_object_unref(manager);
    return view;
}

// One line of the extension's timings.
struct FrameTiming {
    std::string process;
    double answerMs = 0;
    double totalMs = 0;
    // The script engine's parts of the whole wait.
    double styleSheetMs = 0, libraryMs = 0, scriptletsMs = 0, scriptsMs = 0;
    std::string address;
};

std::vector<FrameTiming> readTimings(const fs::path& file)
{
    std::vector<FrameTiming> timings;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("velmora-frame "))
            continue;
        std::istringstream fields(line.substr(14));
        FrameTiming timing;
        fields >> timing.process >> timing.answerMs >> timing.totalMs >> timing.styleSheetMs >> timing.libraryMs >> timing.scriptletsMs
            >> timing.scriptsMs >> timing.address;
        timings.push_back(std::move(timing));
    }
    return timings;
}

// The frames whose address holds `marker`.
std::vector<FrameTiming> framesOf(const std::vector<FrameTiming>& timings, const std::string& marker)
{
    std::vector<FrameTiming> found;
    for (const FrameTiming& timing : timings)
        if (timing.address.find(marker) != std::string::npos)
            found.push_back(timing);
    return found;
}

std::vector<double> totals(const std::vector<FrameTiming>& timings, double FrameTiming::*part)
{
    std::vector<double> values;
    for (const FrameTiming& timing : timings)
        values.push_back(timing.*part);
    return values;
}

// Run as `frames_bench --open-engine image|json FILE`: opens the engine's
// image or JSON stored form in a fresh process and answers one frame, then
// 200 more of other sites; prints the milliseconds the open and first answer
// took, the private (written: its own, not shared) megabytes the first
// answer added, and those after the 200.
int openEngineAlone(const std::string& form, const char* file)
{
    auto privateDirty = [] { return memoryOf("self").privateDirty; };
    (void)scriptletLibrarySource();
    (void)Url::parse("https://example.org/");
    double before = privateDirty();
    auto start = Clock::now();
    FrameEngine engine;
    engine.open(form == "image" ? StoredEngine::inImage(file) : StoredEngine::inFile(file));
    PageInjection answer = engine.answerFor("https://example.org/");
    double elapsed = millisecondsSince(start);
    double first = privateDirty() - before;
    for (int i = 0; i < 200; ++i)
        answer = engine.answerFor("https://www.site" + std::to_string(i) + ".example/article/" + std::to_string(i) + "?id=1");
    std::printf("%.3f %.2f %.2f\n", elapsed, first, privateDirty() - before);
    return engine.openedCount() == 1 ? 0 : 1;
}

// Whether the process has this build's extension loaded (the sandbox makes
// the web processes no children of this one, and clears their environment).
bool isTagged(int pid, const std::string& module)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return all.find(module) != std::string::npos;
}

double loadAverage()
{
    double average = 0;
    std::ifstream("/proc/loadavg") >> average;
    return average;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--open-engine")
        return openEngineAlone(argv[2], argv[3]);
    const double loadAtStart = loadAverage();
    // The web processes inherit standard error: they report their frames
    // there.
    const std::string tag = (webProcessExtensionFolder() / "libvelmora-web-process.so").string();
    g_setenv("VELMORA_FRAME_TIMINGS", "1", TRUE);
    const fs::path timingsFile = fs::temp_directory_path() / ("velmora-frames-bench-" + std::to_string(getpid()) + ".log");
    int savedError = dup(2);
    int timingsFd = open(timingsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(timingsFd, 2);
    close(timingsFd);
    adw_init();
    fs::path root = fs::temp_directory_path() / ("velmora-frames-bench-" + std::to_string(getpid()));
    AppPaths plainPaths = AppPaths::underFolder(root / "plain");
    AppPaths framesPaths = AppPaths::underFolder(root / "frames");

    // The engine's lists: the three real lists and one for the test site.
    std::vector<EngineSource> sources;
    std::size_t lineCount = 0;
    fs::create_directories(framesPaths.files());
    for (const std::string& path : { bench::easyListPath(), bench::easyPrivacyPath(), bench::ublockFiltersPath() }) {
        std::string text = bench::readFile(path);
        if (text.empty()) {
            std::fprintf(stderr, "cannot read %s (webext-ublock-origin-firefox)\n", path.c_str());
            return 1;
        }
        lineCount += bench::splitLines(text).size();
        fs::path file = framesPaths.files() / fs::path(path).filename().replace_extension(".txt");
        std::ofstream(file, std::ios::binary) << text;
        sources.push_back({ file, path == bench::ublockFiltersPath() });
    }
    fs::path site = framesPaths.files() / "site.txt";
    std::ofstream(site, std::ios::binary) << "127.0.0.1##+js(set, adsAllowed, false)\n127.0.0.1##+js(aopr, adConfig)\n"
                                             "127.0.0.1##+js(nostif, adTimer)\n127.0.0.1##+js(aeld, click, popunder)\n"
                                             "127.0.0.1##+js(set-cookie, consent, accept)\n"
                                             "127.0.0.1#$#.promo { color: rgb(255, 0, 0) !important; }\n"
                                             "127.0.0.1#?#div.card:has(> .sponsored)\n";
    sources.push_back({ site, false });

    bench::PageServer server;
    const std::string origin = server.origin();
    std::string html = "<!DOCTYPE html><title>bench</title><script>window.firstScriptAt = performance.now();</script>";
    for (int i = 0; i < 12; ++i) {
        std::string script = "/static/app" + std::to_string(i) + ".js";
        server[script] = { "text/javascript", "window.n = (window.n || 0) + 1;" };
        html += "<script src=\"" + script + "\"></script><div class=\"card\"><span class=\"sponsored\">" + std::to_string(i) + "</span></div>";
    }
    for (int i = 0; i < 200; ++i)
        html += "<p class=\"text promo\">Paragraph " + std::to_string(i) + " of ordinary content.</p>";
    server["/page.html"] = { "text/html", html };

    // The browser's own build of the engine, stored where the web processes read it.
    auto buildStart = Clock::now();
    BrowserView framesView(framesPaths, { .engineSources = [sources] { return sources; } });
    BrowserView plainView(plainPaths, { .engineSources = [] { return std::vector<EngineSource> {}; } });
    runUntil([&] { return framesView.engineReady() && plainView.engineReady(); });
    const double buildMs = millisecondsSince(buildStart);
    const fs::path storedFile = framesView.engineHost()->storedEngineFile();
    const std::size_t advancedRules = framesView.engineHost()->advancedRuleCount();
    const PageInjection pageAnswer = framesView.engineHost()->answerFor(origin + "/page.html");

    const fs::path imageFile = framesView.engineHost()->engineImageFile();

    // ---- Handing the engine over, each time in a process of its own ----------
    // The image as the browser hands it over, the JSON form as the baseline.
    constexpr int opens = 7;
    std::vector<double> openMs[2], openMb[2], openMbAfter[2];
    for (int i = 0; i < 2 * opens; ++i) {
        const int form = i % 2;
        const fs::path& file = form == 0 ? imageFile : storedFile;
        if (file.empty())
            continue;
        const char* arguments[] = { "/proc/self/exe", "--open-engine", form == 0 ? "image" : "json", file.c_str(), nullptr };
        char* output = nullptr;
        int status = 0;
        if (g_spawn_sync(nullptr, const_cast<char**>(arguments), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &output, nullptr, &status, nullptr)) {
            double milliseconds = 0, megabytes = 0, after = 0;
            if (output && std::sscanf(output, "%lf %lf %lf", &milliseconds, &megabytes, &after) == 3) {
                openMb[form].push_back(megabytes);
                openMbAfter[form].push_back(after);
                openMs[form].push_back(milliseconds);
            }
            g_free(output);
        }
    }
    auto kept = std::make_unique<FrameEngine>();
    kept->open(imageFile.empty() ? StoredEngine::inFile(storedFile) : StoredEngine::inImage(imageFile));

    // ---- Each further frame: the answer and its scripts ----------------------
    constexpr int frames = 3000;
    std::vector<double> newAddressUs, repeatedUs;
    for (int i = 0; i < frames; ++i) {
        std::string address = "https://site" + std::to_string(i % 997) + ".example/path/" + std::to_string(i) + "?q=1";
        auto start = Clock::now();
        auto scripts = frameScripts(kept->answerFor(address));
        newAddressUs.push_back(millisecondsSince(start) * 1000);
        start = Clock::now();
        scripts = frameScripts(kept->answerFor(origin + "/page.html"));
        repeatedUs.push_back(millisecondsSince(start) * 1000);
    }
    kept.reset();

    // ---- In WebKit ------------------------------------------------------------
    WebKitWebView* beforeView = viewInjectingBefore(pageAnswer);
    WebKitWebView* views[3] = { plainView.webView(), beforeView, framesView.webView() };
    const char* names[3] = { "plain", "before", "frames" };
    GtkWindow* windows[3];
    std::map<int, int> processOf; // view -> its web process
    for (int v = 0; v < 3; ++v) {
        std::set<int> existing = webProcesses(tag);
        windows[v] = show(views[v]);
        load(views[v], origin + "/page.html?warm=" + std::to_string(v));
        for (int pid : webProcesses(tag))
            if (!existing.contains(pid))
                processOf[v] = pid;
    }
    constexpr int warmup = 3, rounds = 31;
    std::vector<double> loadMs[3], firstScriptMs[3];
    for (int i = 0; i < warmup + rounds; ++i) {
        std::string address = origin + "/page.html?round=" + std::to_string(i);
        for (int v = 0; v < 3; ++v) {
            Load measured = load(views[v], address);
            if (i >= warmup) {
                loadMs[v].push_back(measured.loadMs);
                firstScriptMs[v].push_back(measured.firstScriptMs);
            }
        }
    }
    ProcessMemory memory[3];
    for (int v = 0; v < 3; ++v)
        if (processOf.contains(v))
            memory[v] = memoryOf(processOf[v]);

    // ---- Cross-site navigations in the view with the lists -------------------
    constexpr int swaps = 10;
    for (int i = 0; i < swaps; ++i)
        load(framesView.webView(), (i % 2 ? origin : "http://localhost:" + origin.substr(origin.rfind(':') + 1)) + "/page.html?swap=" + std::to_string(i));

    // ---- Fresh web processes: a new view's first page ------------------------
    constexpr int freshCount = 5;
    std::vector<double> freshFirstScript[2];
    std::vector<ProcessMemory> freshMemory[2];
    for (int i = 0; i < freshCount; ++i) {
        for (int v = 0; v < 2; ++v) {
            BrowserView fresh(v == 0 ? plainPaths : framesPaths,
                { .engineSources = v == 0 ? EngineSourcesProvider([] { return std::vector<EngineSource> {}; }) : EngineSourcesProvider([sources] { return sources; }) });
            runUntil([&] { return fresh.engineReady(); });
            std::set<int> existing = webProcesses(tag);
            GtkWindow* window = show(fresh.webView());
            freshFirstScript[v].push_back(load(fresh.webView(), origin + "/page.html?fresh=" + std::to_string(i) + "&view=" + std::to_string(v)).firstScriptMs);
            for (int pid : webProcesses(tag))
                if (!existing.contains(pid))
                    freshMemory[v].push_back(memoryOf(pid));
            gtk_window_destroy(window);
        }
    }

    fflush(stderr);
    dup2(savedError, 2);
    const std::vector<FrameTiming> timings = readTimings(timingsFile);
    fs::remove(timingsFile);
    std::set<std::string> processes;
    for (const FrameTiming& timing : timings)
        processes.insert(timing.process);

    std::printf("lists: EasyList + EasyPrivacy + uBlock filters + a 7-line site list, %zu lines, %zu advanced rules\n",
        lineCount + 7, advancedRules);
    std::printf("the page's answer: %zu bytes of style sheet, %zu scriptlet calls, %zu scripts\n",
        pageAnswer.styleSheet.size(), pageAnswer.scriptlets.size(), pageAnswer.scripts.size());
    std::error_code noImage;
    std::printf("engine built (or restored) by the browser: %.0f ms; stored form %.1f MB, image %.1f MB\n", buildMs,
        static_cast<double>(fs::file_size(storedFile)) / 1e6, static_cast<double>(fs::file_size(imageFile, noImage)) / 1e6);
    std::printf("\nhanding over, in a new process each time: open and answer the first frame\n");
    for (int form = 0; form < 2; ++form)
        std::printf("  %-5s median %6.3f ms, max %6.3f ms; own memory (Private_Dirty) added: median %5.2f MB, %5.2f MB after 200 more sites (%zu processes)\n",
            form == 0 ? "image" : "JSON", median(openMs[form]), maximum(openMs[form]), median(openMb[form]), median(openMbAfter[form]), openMs[form].size());
    if (!openMs[1].empty() && !openMs[0].empty())
        std::printf("  image / JSON: time %.3f, own memory %.3f\n", median(openMs[0]) / median(openMs[1]), median(openMb[0]) / median(openMb[1]));
    std::printf("each further frame, answer + scripts (C++ side):\n");
    std::printf("  new address:      median %.1f us, p99 %.1f us, max %.1f us\n", median(newAddressUs), percentile(newAddressUs, 0.99), maximum(newAddressUs));
    std::printf("  repeated address: median %.1f us, p99 %.1f us, max %.1f us\n", median(repeatedUs), percentile(repeatedUs, 0.99), maximum(repeatedUs));
    std::printf("\nin WebKit, %d rounds, loads alternating between the views:\n", rounds);
    for (int v = 0; v < 3; ++v) {
        std::printf("  %-6s  load median %7.2f ms (ratio %.3f)   first byte to first script: median %5.2f ms, max %5.2f ms", names[v],
            median(loadMs[v]), median(loadMs[v]) / median(loadMs[0]), median(firstScriptMs[v]), maximum(firstScriptMs[v]));
        if (processOf.contains(v))
            std::printf("   web process: PSS %6.1f MB, private %6.1f MB, anonymous %6.1f MB\n", memory[v].pss, memory[v].privateBytes, memory[v].anonymous);
        else
            std::printf("   (no extension: its web process is not told apart)\n");
    }
    std::vector<double> waitAdded;
    for (int i = 0; i < rounds; ++i)
        waitAdded.push_back(firstScriptMs[2][i] - firstScriptMs[0][i]);
    std::printf("  frames - plain, first script (paired): median %.2f ms, max %.2f ms\n", median(waitAdded), maximum(waitAdded));
    std::printf("  frames - plain, web process memory: PSS %+.1f MB, private %+.1f MB, private dirty %+.1f MB, anonymous %+.1f MB (the image's\n"
                "  pages are the file's, shared by every process that maps it: a further process adds its dirty part)\n",
        memory[2].pss - memory[0].pss, memory[2].privateBytes - memory[0].privateBytes, memory[2].privateDirty - memory[0].privateDirty,
        memory[2].anonymous - memory[0].anonymous);
    std::printf("  load ratio frames / before: %.3f\n", median(loadMs[2]) / median(loadMs[1]));
    std::printf("\nthe frames' own wait for the extension, as it reports (%zu frames in %zu web processes):\n", timings.size(), processes.size());
    auto report = [](const char* label, const std::vector<FrameTiming>& frames) {
        std::printf("  %-44s %3zu frames: answer median %.3f ms, max %.3f ms; whole wait median %.3f ms, max %.3f ms\n", label, frames.size(),
            median(totals(frames, &FrameTiming::answerMs)), maximum(totals(frames, &FrameTiming::answerMs)),
            median(totals(frames, &FrameTiming::totalMs)), maximum(totals(frames, &FrameTiming::totalMs)));
        std::printf("  %-44s     of it, medians: style sheet %.3f ms, scriptlet library's evaluation %.3f ms, scriptlets %.3f ms, scripts %.3f ms\n", "",
            median(totals(frames, &FrameTiming::styleSheetMs)), median(totals(frames, &FrameTiming::libraryMs)),
            median(totals(frames, &FrameTiming::scriptletsMs)), median(totals(frames, &FrameTiming::scriptsMs)));
    };
    std::set<std::string> framesViewProcesses;
    for (const FrameTiming& timing : framesOf(timings, "warm=2"))
        framesViewProcesses.insert(timing.process);
    std::vector<FrameTiming> repeated;
    for (const FrameTiming& timing : framesOf(timings, "round="))
        if (framesViewProcesses.contains(timing.process))
            repeated.push_back(timing);
    report("frames view, repeated loads", repeated);
    report("frames view, cross-site navigations", framesOf(timings, "swap="));
    report("fresh views with the lists, first page", framesOf(timings, "&view=1"));
    report("fresh views without lists, first page", framesOf(timings, "&view=0"));
    std::printf("\nfresh web processes (%d each), first page: first byte to first script\n", freshCount);
    std::printf("  plain  median %6.2f ms, max %6.2f ms\n", median(freshFirstScript[0]), maximum(freshFirstScript[0]));
    std::printf("  frames median %6.2f ms, max %6.2f ms\n", median(freshFirstScript[1]), maximum(freshFirstScript[1]));
    auto field = [](const std::vector<ProcessMemory>& memories, double ProcessMemory::*member) {
        std::vector<double> values;
        for (const ProcessMemory& memory : memories)
            values.push_back(memory.*member);
        return median(values);
    };
    std::printf("  each one's memory after its page, median of %zu and %zu (MB): private dirty %.1f and %.1f (frames adds %+.1f), "
                "anonymous %.1f and %.1f (%+.1f), PSS %.1f and %.1f (%+.1f)\n",
        freshMemory[0].size(), freshMemory[1].size(), field(freshMemory[0], &ProcessMemory::privateDirty), field(freshMemory[1], &ProcessMemory::privateDirty),
        field(freshMemory[1], &ProcessMemory::privateDirty) - field(freshMemory[0], &ProcessMemory::privateDirty),
        field(freshMemory[0], &ProcessMemory::anonymous), field(freshMemory[1], &ProcessMemory::anonymous),
        field(freshMemory[1], &ProcessMemory::anonymous) - field(freshMemory[0], &ProcessMemory::anonymous),
        field(freshMemory[0], &ProcessMemory::pss), field(freshMemory[1], &ProcessMemory::pss),
        field(freshMemory[1], &ProcessMemory::pss) - field(freshMemory[0], &ProcessMemory::pss));
    std::printf("\nload average: %.2f at the start, %.2f at the end (%ld cores)\n", loadAtStart, loadAverage(), sysconf(_SC_NPROCESSORS_ONLN));

    for (GtkWindow* window : windows)
        gtk_window_destroy(window);
    g_object_unref(beforeView);
    fs::remove_all(root);
    return 0;
}
