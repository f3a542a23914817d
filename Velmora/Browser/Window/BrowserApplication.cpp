#include "Velmora/Browser/Window/BrowserApplication.h"

#include "Velmora/Browser/Host/AddressText.h"
#include "Velmora/Browser/Host/BrowsingPreferences.h"
#include "Velmora/Browser/Window/BrowserWindow.h"

#include <memory>

namespace velmora::browser {
namespace {

struct Session {
    AppPaths paths;
    std::string address;
    std::unique_ptr<BrowserWindow> window;
};

void onActivate(GApplication* application, gpointer data)
{
    auto* session = static_cast<Session*>(data);
    if (session->window) {
        gtk_window_present(session->window->window());
        return;
    }
    BrowserView::Options options;
    options.keepData = BrowsingPreferences(session->paths.browserSettings()).keepsData();
    session->window = std::make_unique<BrowserWindow>(GTK_APPLICATION(application), session->paths, options);
    if (!session->address.empty())
        session->window->openEntry(session->address);
    gtk_window_present(session->window->window());
}

} // namespace

int runBrowser(const AppPaths& paths, const std::string& address)
{
    Session session { paths, address, nullptr };
    AdwApplication* application = adw_application_new("org.velmora.Velmora.Browser", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(onActivate), &session);
    int status = g_application_run(G_APPLICATION(application), 0, nullptr);
    session.window.reset();
    g_object_unref(application);
    return status;
}

} // namespace velmora::browser
