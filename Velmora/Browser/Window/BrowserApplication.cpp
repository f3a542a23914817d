/*
 * Runs the browser as an application with one window. runBrowser() keeps the paths and the address
 * in a Session on its stack and lends it to the activate handler, which builds the window from it;
 * this holds because g_application_run() returns only once the application is done.
 */
#include "Velmora/Browser/Window/BrowserApplication.h"

#include "Velmora/Browser/Host/AddressText.h"
#include "Velmora/Browser/Host/BrowsingPreferences.h"
#include "Velmora/Browser/Window/BrowserWindow.h"

namespace velmora::browser {
namespace {

struct Session {
    AppPaths paths;
    std::string address;
};

void onActivate(GApplication* application, gpointer data)
{
    auto* session = static_cast<Session*>(data);
    // A repeated activation raises the window already there, so the address is not opened twice.
    if (GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(application))) {
        gtk_window_present(window);
        return;
    }
    BrowserView::Options options;
    options.keepData = BrowsingPreferences(session->paths.browserSettings()).keepsData();
    BrowserWindow* window = browserWindowNew(GTK_APPLICATION(application), session->paths, options);
    if (!session->address.empty())
        browserWindowOpenEntry(window, session->address);
    gtk_window_present(GTK_WINDOW(window));
}

} // namespace

int runBrowser(const AppPaths& paths, const std::string& address)
{
    Session session { paths, address };
    // Non-unique: each launch activates itself instead of handing over to a running instance.
    AdwApplication* application = adw_application_new("org.velmora.Velmora.Browser", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(onActivate), &session);
    int status = g_application_run(G_APPLICATION(application), 0, nullptr);
    g_object_unref(application);
    return status;
}

} // namespace velmora::browser
