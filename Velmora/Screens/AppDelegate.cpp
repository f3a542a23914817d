#include "Velmora/Screens/AppDelegate.h"

#include "Velmora/Platform/AppServices.h"
#include "Velmora/Platform/MainQueue.h"
#include "Velmora/Screens/AppActions.h"
#include "Velmora/Screens/DeviceIdiom.h"
#include "Velmora/Screens/LaunchViewController.h"
#include "Velmora/Screens/NotificationCenter.h"
#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Screens/ScreenServices.h"
#include "Velmora/Screens/WindowLayer.h"
#include "Velmora/Support/DeviceInfoManger.h"
#include "Velmora/Support/UserUniqueManager.h"
#include "Velmora/Updates/DueRefreshSchedule.h"
#include "Velmora/Updates/ListRefresher.h"
#include "Velmora/Updates/RealServices.h"

#include <adwaita.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <memory>
#include <optional>

namespace velmora::screens {

namespace {

struct AppDelegate {
    bool phoneRequested = false;
    std::optional<std::string> dataDir;
    std::optional<std::string> catalogues;
    std::shared_ptr<AppServices> services;
    std::shared_ptr<UserUniqueManager> users;
    std::unique_ptr<DueRefreshSchedule> updates;
    GtkWindow* window = nullptr; // weak
    bool anyWindowActive = false;
    bool wasActiveOnce = false;
    guint activeCheck = 0;
};

gint handleLocalOptions(GApplication*, GVariantDict* options, AppDelegate* app)
{
    app->phoneRequested = g_variant_dict_contains(options, "phone");
    const char* dataDir = nullptr;
    if (g_variant_dict_lookup(options, "data-dir", "^&ay", &dataDir) && dataDir)
        app->dataDir = dataDir;
    const char* catalogues = nullptr;
    if (g_variant_dict_lookup(options, "catalogues", "^&ay", &catalogues) && catalogues)
        app->catalogues = catalogues;
    return -1; // go on with the default handling
}

void startup(GApplication* application, AppDelegate* app)
{
    AppPaths paths = app->dataDir ? AppPaths::underFolder(*app->dataDir) : AppPaths::fromEnvironment();
    app->services = std::make_shared<AppServices>(realAppServices(paths,
        app->catalogues ? std::optional<std::filesystem::path>(*app->catalogues) : std::nullopt));
    setScreenServices(app->services);
    registerScreens();
    installAppActions(GTK_APPLICATION(application));
    // The keyring may ask the user to unlock it, or never answer when no
    // keyring runs: the record is read or made on the global queue, so the
    // window opens either way, and handed to the main thread once it is
    // whole. Nothing on screen waits for it, and the pool's threads are not
    // joined at exit, so a keyring that never answers holds up neither.
    runOnGlobalQueue([app, services = app->services] {
        auto users = std::make_shared<UserUniqueManager>(services->keychain(), DeviceInfoManger::appVersion());
        users->startUp();
        runOnMainQueue([app, users] { app->users = users; });
    });
    // Then the lists that are due, now and every hour (the first start's
    // lists are installed by the catalogue screen, under its overlay).
    runOnGlobalQueue([paths, app] {
        createFilesDirectory(paths);
        runOnMainQueue([app] { app->updates = std::make_unique<DueRefreshSchedule>(*app->services); });
    });
}

// Quitting during a refresh abandons the lists in flight (each stops within
// about a second) instead of waiting for them, and the process ends once no
// worker is left in a download or a conversion, so that none still runs
// while the process takes its statics down.
void shutdown(GApplication*, AppDelegate* app)
{
    app->updates.reset();
    if (!app->services)
        return;
    std::shared_ptr<ListRefresher> refresher = ListRefresher::shared(*app->services);
    if (!refresher->isRunning())
        return;
    refresher->cancel();
    if (!runMainQueueUntil([&] { return !refresher->isRunning(); }, std::chrono::seconds(10)))
        g_warning("Quitting while a filter list is still being updated");
}

// The app is in the foreground while one of its windows is active. Focus
// moves between its windows (a dialog opening or closing) through a moment
// where none is active, so the check waits for the next idle turn.
void checkActive(AppDelegate* app, GtkApplication* application)
{
    bool active = false;
    for (GList* item = gtk_application_get_windows(application); item; item = item->next)
        active = active || gtk_window_is_active(GTK_WINDOW(item->data));
    bool becameActive = active && !app->anyWindowActive;
    app->anyWindowActive = active;
    if (!becameActive)
        return;
    // The first activation is the launch itself; the screens check then.
    if (app->wasActiveOnce)
        NotificationCenter::defaultCenter().post(applicationDidBecomeActive, nullptr);
    app->wasActiveOnce = true;
}

void watchWindow(GtkApplication* application, GtkWindow* window, AppDelegate* app)
{
    g_object_set_data(G_OBJECT(window), "velmora-application", application);
    g_signal_connect(window, "notify::is-active", G_CALLBACK(+[](GtkWindow* changed, GParamSpec*, AppDelegate* delegate) {
        if (delegate->activeCheck)
            return;
        auto* owner = GTK_APPLICATION(g_object_get_data(G_OBJECT(changed), "velmora-application"));
        struct Pending {
            AppDelegate* delegate;
            GtkApplication* application;
        };
        delegate->activeCheck = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) -> gboolean {
            auto* pending = static_cast<Pending*>(data);
            pending->delegate->activeCheck = 0;
            checkActive(pending->delegate, pending->application);
            return G_SOURCE_REMOVE;
        }, new Pending { delegate, GTK_APPLICATION(g_object_ref(owner)) }, +[](gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            g_object_unref(pending->application);
            delete pending;
        });
    }), app);
}

void activate(GApplication* application, AppDelegate* app)
{
    if (app->window) {
        gtk_window_present(app->window);
        return;
    }
    GdkDisplay* display = gdk_display_get_default();
    setCurrentIdiom(detectIdiom(app->phoneRequested, display));
    GtkWidget* window = adw_application_window_new(GTK_APPLICATION(application));
    gtk_window_set_title(GTK_WINDOW(window), "Velmora");
    if (currentIdiom() == DeviceIdiom::phone)
        gtk_window_set_default_size(GTK_WINDOW(window), 400, 780);
    else
        gtk_window_set_default_size(GTK_WINDOW(window), 1040, 720);
    gtk_widget_set_size_request(window, 360, 480);
    installWindowActions(GTK_APPLICATION_WINDOW(window));
    auto launch = instantiateScreen<LaunchViewController>("Main", VM_TYPE_LAUNCH_VIEW_CONTROLLER);
    setWindowContent(GTK_WINDOW(window), GTK_WIDGET(launch.get()));
    app->window = GTK_WINDOW(window);
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&app->window));
    gtk_window_present(GTK_WINDOW(window));
}

} // namespace

int runApplication(int argc, char** argv)
{
#ifdef __GLIBC__
    // Fixed thresholds, which also stop the allocator from adjusting them: a
    // large block (a list's text, its JSON) is mapped on its own and unmapped
    // when freed, and a worker's arena gives its free top back past 4 MB.
    // Adjusted, the thresholds rise with the first large block freed, and
    // the arenas of a refresh's workers keep tens of MB for as long as the app
    // runs (malloc_trim leaves a worker arena's top alone).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
    AppDelegate app;
    AdwApplication* application = adw_application_new(applicationId, G_APPLICATION_DEFAULT_FLAGS);
    g_application_add_main_option(G_APPLICATION(application), "phone", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
        "Use the phone layout (tabs)", nullptr);
    g_application_add_main_option(G_APPLICATION(application), "catalogues", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_FILENAME,
        "Read the two catalogue documents from DIR", "DIR");
    g_application_add_main_option(G_APPLICATION(application), "data-dir", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_FILENAME,
        "Keep every file of the app under DIR", "DIR");
    g_signal_connect(application, "handle-local-options", G_CALLBACK(handleLocalOptions), &app);
    g_signal_connect(application, "startup", G_CALLBACK(startup), &app);
    g_signal_connect(application, "activate", G_CALLBACK(activate), &app);
    g_signal_connect(application, "shutdown", G_CALLBACK(shutdown), &app);
    g_signal_connect(application, "window-added", G_CALLBACK(+[](GtkApplication* owner, GtkWindow* window, AppDelegate* delegate) {
        watchWindow(owner, window, delegate);
    }), &app);
    int status = g_application_run(G_APPLICATION(application), argc, argv);
    if (app.activeCheck)
        g_source_remove(app.activeCheck);
    g_object_unref(application);
    return status;
}

} // namespace velmora::screens
