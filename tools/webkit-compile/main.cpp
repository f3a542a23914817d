// webkit-compile: asks WebKit's own content-extension compiler whether it
// accepts a content-blocker JSON rule list.
//
//   webkit-compile rules.json          # or "-" for standard input
//   ok 123456 bytes                    # exit 0: compiled; size of the stored bytecode
//   rejected: <WebKit's reason>        # exit 1: WebKit refused the list
//   usage, unreadable input, store failure   # exit 2
//
// The list is compiled with webkit_user_content_filter_store_save() into a
// store in a fresh temporary directory, which is removed afterwards. The
// compiler runs on a WebKit work queue and reports back on the main context,
// so a GMainLoop runs until the callback fires.
//
// No display is needed: the filter store is a UI-process object that only
// parses, compiles and writes files; it starts no web or network process and
// never touches GTK or GDK. The tool runs with DISPLAY and WAYLAND_DISPLAY
// unset (as in CI), without Xvfb, and never calls gtk_init().
//
// On rejection the line printed is WebKit's own error message (the GError of
// the save call carries the compiler's exact text, e.g. "Too many rules in
// JSON array."). WebKit stops at the first fault it finds. For a refused
// url-filter the message is only "Invalid or unsupported regular
// expression."; WebKit then also writes the pattern and the precise reason to
// standard error itself, e.g.
//   Error while parsing a|b: Disjunctions are not supported yet.
// which is left to pass through.

#include <glib/gstdio.h>
#include <webkit/webkit.h>

#include <sys/stat.h>

#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

namespace {

constexpr int exitAccepted = 0;
constexpr int exitRejected = 1;
constexpr int exitUsage = 2;

// Name of the list inside the throwaway store.
constexpr const char* ruleListIdentifier = "rules";

void printUsage(std::ostream& out)
{
    out << "usage: webkit-compile FILE\n"
           "Compiles a content-blocker JSON rule list with WebKit's content-extension\n"
           "compiler. FILE may be - for standard input.\n"
           "Prints \"ok <N> bytes\" (size of the compiled list) and exits 0 when WebKit\n"
           "accepts the list; prints \"rejected: <reason>\" and exits 1 when it refuses it;\n"
           "exits 2 on usage errors, unreadable input or when the store fails.\n";
}

std::optional<std::string> readInput(const std::string& path)
{
    if (path == "-") {
        std::string text { std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>() };
        if (std::cin.bad())
            return std::nullopt;
        return text;
    }
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
        std::cerr << "webkit-compile: " << error->message << '\n';
        g_error_free(error);
        return std::nullopt;
    }
    std::string text(contents, length);
    g_free(contents);
    return text;
}

struct SaveState {
    GMainLoop* loop = nullptr;
    WebKitUserContentFilter* filter = nullptr;
    GError* error = nullptr;
};

void saveFinished(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* state = static_cast<SaveState*>(data);
    state->filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &state->error);
    g_main_loop_quit(state->loop);
}

// Total size of the regular files the store wrote (the compiled list).
goffset storedBytes(const char* directory)
{
    goffset total = 0;
    GDir* dir = g_dir_open(directory, 0, nullptr);
    if (!dir)
        return total;
    while (const char* name = g_dir_read_name(dir)) {
        gchar* path = g_build_filename(directory, name, nullptr);
        GStatBuf info;
        if (!g_stat(path, &info) && S_ISREG(info.st_mode))
            total += info.st_size;
        g_free(path);
    }
    g_dir_close(dir);
    return total;
}

void removeDirectory(const char* directory)
{
    if (GDir* dir = g_dir_open(directory, 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir)) {
            gchar* path = g_build_filename(directory, name, nullptr);
            g_remove(path);
            g_free(path);
        }
        g_dir_close(dir);
    }
    g_rmdir(directory);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) {
        printUsage(std::cout);
        return exitAccepted;
    }
    if (argc != 2 || !*argv[1]) {
        printUsage(std::cerr);
        return exitUsage;
    }

    std::optional<std::string> json = readInput(argv[1]);
    if (!json) {
        std::cerr << "webkit-compile: cannot read " << argv[1] << '\n';
        return exitUsage;
    }

    GError* error = nullptr;
    gchar* storeDirectory = g_dir_make_tmp("webkit-compile-XXXXXX", &error);
    if (!storeDirectory) {
        std::cerr << "webkit-compile: " << error->message << '\n';
        g_error_free(error);
        return exitUsage;
    }

    SaveState state;
    state.loop = g_main_loop_new(nullptr, FALSE);
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(storeDirectory);
    GBytes* source = g_bytes_new(json->data(), json->size());
    json.reset();

    webkit_user_content_filter_store_save(store, ruleListIdentifier, source, nullptr, saveFinished, &state);
    g_main_loop_run(state.loop);

    int status;
    if (state.filter) {
        std::cout << "ok " << storedBytes(storeDirectory) << " bytes\n";
        webkit_user_content_filter_unref(state.filter);
        status = exitAccepted;
    } else if (g_error_matches(state.error, WEBKIT_USER_CONTENT_FILTER_ERROR, WEBKIT_USER_CONTENT_FILTER_ERROR_INVALID_SOURCE)) {
        std::cout << "rejected: " << state.error->message << '\n';
        status = exitRejected;
    } else {
        // Not a verdict on the list (e.g. the store could not be written).
        std::cerr << "webkit-compile: " << (state.error ? state.error->message : "unknown error") << '\n';
        status = exitUsage;
    }
    if (state.error)
        g_error_free(state.error);

    g_bytes_unref(source);
    g_object_unref(store);
    g_main_loop_unref(state.loop);
    removeDirectory(storeDirectory);
    g_free(storeDirectory);
    return status;
}
