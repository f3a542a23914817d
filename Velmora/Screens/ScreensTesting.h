#pragma once
// What the screens' tests share: in-memory services over a test folder and
// a catalogue served from a loopback server, a window to show a screen in,
// main-loop helpers and widget look-ups. Included by the *_test.cpp files
// only.

#include "Velmora/Platform/AppServices.h"
#include "Velmora/Platform/MainQueue.h"
#include "Velmora/Screens/BaseViewController.h"
#include "Velmora/Platform/ObjectRef.h"
#include "Velmora/Screens/ScreenServices.h"
#include "Velmora/Screens/UriLauncher.h"
#include "Velmora/Screens/WindowLayer.h"
#include "Velmora/Testing/LoopbackServer.h"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::screens::testing {

inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    return runMainQueueUntil(done, limit);
}

// Waits until the screen's view has loaded: a screen loads it when it is
// first shown, on a later turn than the one that presented it.
inline bool viewLoaded(void* screen)
{
    return waitUntil([&] { return baseViewControllerIsViewLoaded(VM_BASE_VIEW_CONTROLLER(screen)); });
}

// Lets the main loop run for a while (animations off: layout and idles).
inline void iterate(int milliseconds = 50)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    runMainQueueUntil([&] { return std::chrono::steady_clock::now() >= until; }, std::chrono::milliseconds(milliseconds + 100));
}

inline std::filesystem::path freshFolder()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process's own: the same test runs in several programs at once
    // (once per language, say).
    auto folder = std::filesystem::path(::testing::TempDir()) / ("screens-" + std::to_string(getpid()))
        / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// A window with an overlay layer, showing `content`.
inline GtkWindow* showInWindow(GtkWidget* content, int width = 900, int height = 700)
{
    GtkWindow* window = GTK_WINDOW(adw_window_new());
    gtk_window_set_default_size(window, width, height);
    setWindowContent(window, content);
    gtk_window_present(window);
    waitUntil([&] { return gtk_widget_get_width(content) > 0; }, std::chrono::seconds(5));
    iterate(30);
    return window;
}

// Presses a button as a click does (activation would wait for the
// pressed look to end before it clicks).
inline void press(GtkButton* button)
{
    g_signal_emit_by_name(button, "clicked");
}

// What `measure` gives once layout has caught up (for up to 3 seconds):
// layout runs on the frame clock, later than the change that asked for it.
inline int eventually(const std::function<int()>& measure, int expected)
{
    waitUntil([&] { return measure() == expected; }, std::chrono::seconds(3));
    return measure();
}

// The height the widget takes on screen (its border box).
inline int shownHeight(GtkWidget* widget)
{
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget, widget, &bounds))
        return -1;
    return static_cast<int>(bounds.size.height + 0.5);
}

// Every descendant of `root` (depth first) for which `match` holds.
inline std::vector<GtkWidget*> findAll(GtkWidget* root, const std::function<bool(GtkWidget*)>& match)
{
    std::vector<GtkWidget*> found;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
        if (match(widget))
            found.push_back(widget);
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            walk(child);
    };
    walk(root);
    return found;
}

inline GtkButton* findButtonLabelled(GtkWidget* root, const std::string& label)
{
    auto buttons = findAll(root, [&](GtkWidget* widget) {
        return GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) && label == gtk_button_get_label(GTK_BUTTON(widget));
    });
    return buttons.empty() ? nullptr : GTK_BUTTON(buttons.front());
}

// The text on the widget's clipboard, once it has been read ("(none)" when
// it holds no text, empty when reading did not end).
inline std::string clipboardText(GtkWidget* widget)
{
    std::string copied;
    gdk_clipboard_read_text_async(gtk_widget_get_clipboard(widget), nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
            *static_cast<std::string*>(data) = text ? text : "(none)";
            g_free(text);
        }, &copied);
    waitUntil([&] { return !copied.empty(); });
    return copied;
}

// Runs the widget's own shortcut whose trigger names `key` ("Escape",
// "<Control>w"), as the key press would; false when it has none.
inline bool runShortcut(GtkWidget* widget, const std::string& key)
{
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    bool ran = false;
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !ran; ++i) {
        auto* controller = G_OBJECT(g_list_model_get_item(controllers, i));
        for (guint j = 0; GTK_IS_SHORTCUT_CONTROLLER(controller) && j < g_list_model_get_n_items(G_LIST_MODEL(controller)) && !ran; ++j) {
            auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(G_LIST_MODEL(controller), j));
            char* trigger = gtk_shortcut_trigger_to_string(gtk_shortcut_get_trigger(shortcut));
            if (std::string(trigger).find(key) != std::string::npos)
                ran = gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut), GTK_SHORTCUT_ACTION_EXCLUSIVE, widget, nullptr);
            g_free(trigger);
            g_object_unref(shortcut);
        }
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return ran;
}

// The app's windows other than `except`, newest last.
inline std::vector<GtkWindow*> toplevelsExcept(GtkWindow* except)
{
    std::vector<GtkWindow*> windows;
    GListModel* list = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(list, i));
        if (window != except && gtk_widget_get_visible(GTK_WIDGET(window)))
            windows.push_back(window);
        g_object_unref(window);
    }
    return windows;
}

inline void destroyAllWindows()
{
    GListModel* list = gtk_window_get_toplevels();
    while (g_list_model_get_n_items(list) > 0) {
        auto* window = GTK_WINDOW(g_list_model_get_item(list, 0));
        gtk_window_destroy(window);
        g_object_unref(window);
    }
    iterate(10);
}

// Records the addresses the screens open instead of launching anything.
struct UriRecorder {
    UriRecorder(bool canSendMail = true, std::string failure = {})
    {
        saved = uriLauncher();
        uriLauncher() = UriLauncher {
            [this, failure](const std::string& uri) {
                opened.push_back(uri);
                return failure;
            },
            [canSendMail] { return canSendMail; },
            [this, failure] {
                opened.push_back("velmora browse");
                return failure;
            },
        };
    }
    ~UriRecorder() { uriLauncher() = saved; }
    std::vector<std::string> opened;
    UriLauncher saved;
};

// In-memory services whose catalogues are test documents, the app's files
// under a fresh folder, and a loopback server for the lists.
struct ScreenWorld {
    ScreenWorld()
        : folder(freshFolder())
    {
        std::filesystem::create_directories(folder / "catalogues");
        std::filesystem::create_directories(folder / "data" / "files");
        std::filesystem::create_directories(folder / "data" / "group.com.vorlet.net");
        userDefaults = std::make_shared<MemoryUserDefaults>();
        blockers = std::make_shared<MemoryContentBlockerManager>();
    }

    // Writes both catalogue documents and sets the screens' services.
    void install(const std::string& categoryJson, const std::string& regionalJson)
    {
        writeFile(folder / "catalogues" / "safari_rule_list.json", categoryJson);
        writeFile(folder / "catalogues" / "region_rule_list.json", regionalJson);
        services = std::make_shared<AppServices>(AppPaths::underFolder(folder / "data"), userDefaults,
            std::make_shared<MemoryKeychain>(), std::make_shared<Downloader>(), blockers,
            std::make_shared<FolderBundle>(folder / "catalogues"), "16.4");
        setScreenServices(services);
    }

    static void writeFile(const std::filesystem::path& path, const std::string& text)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

    std::filesystem::path folder;
    std::shared_ptr<MemoryUserDefaults> userDefaults;
    std::shared_ptr<MemoryContentBlockerManager> blockers;
    std::shared_ptr<AppServices> services;
    velmora::testing::LoopbackServer server;
};

} // namespace velmora::screens::testing
