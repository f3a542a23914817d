#include "Velmora/Browser/Window/BrowserWindow.h"

#include "Velmora/Browser/Host/AddressText.h"
#include "Velmora/Browser/Host/SiteBlocking.h"
#include "Velmora/Platform/AllowList.h"
#include "Velmora/Updates/UpdatePipeline.h"
#include "Velmora/Browser/Window/BrowserResources.h"
#include "Velmora/Updates/RealServices.h"

namespace velmora::browser {

BrowserWindow::BrowserWindow(GtkApplication* application, const AppPaths& paths, BrowserView::Options options)
    : m_paths(paths)
    , m_view(std::make_unique<BrowserView>(paths, options))
{
    registerBrowserResources();
    m_builder.reset(gtk_builder_new_from_resource("/org/velmora/Velmora/browser/BrowserWindow.ui"));
    auto object = [this](const char* id) { return gtk_builder_get_object(m_builder.get(), id); };
    m_window = GTK_WINDOW(object("window"));
    if (application)
        gtk_window_set_application(m_window, application);
    m_address = GTK_ENTRY(object("address"));
    m_blocked = GTK_LABEL(object("blocked"));
    m_back = GTK_BUTTON(object("back"));
    m_forward = GTK_BUTTON(object("forward"));
    m_siteBlocking = GTK_TOGGLE_BUTTON(object("site-blocking"));
    m_userDefaults = GSettingsUserDefaults::fromEnvironment(paths.userDefaults());

    GtkWidget* webView = GTK_WIDGET(m_view->webView());
    gtk_widget_set_vexpand(webView, TRUE);
    gtk_box_append(GTK_BOX(object("content")), webView);

    g_signal_connect(m_address, "activate", G_CALLBACK(onAddressActivate), this);
    g_signal_connect(m_back, "clicked", G_CALLBACK(onBack), this);
    g_signal_connect(m_forward, "clicked", G_CALLBACK(onForward), this);
    g_signal_connect(object("reload"), "clicked", G_CALLBACK(onReload), this);
    g_signal_connect(object("preferences"), "clicked", G_CALLBACK(onPreferences), this);
    g_signal_connect(m_siteBlocking, "toggled", G_CALLBACK(onSiteBlockingToggled), this);
    g_signal_connect(webView, "notify::uri", G_CALLBACK(onUriChanged), this);
    g_signal_connect(webView, "notify::title", G_CALLBACK(onTitleChanged), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
        static_cast<BrowserWindow*>(self)->m_windowDestroyed = true;
    }), this);
    m_view->onBlockedCountChanged = [this](unsigned count) {
        std::string text = std::to_string(count) + " blocked";
        gtk_label_set_text(m_blocked, text.c_str());
    };
}

BrowserWindow::~BrowserWindow()
{
    m_preferences.reset();
    g_signal_handlers_disconnect_by_data(m_view->webView(), this);
    // The builder keeps the window's widgets until after this body.
    for (const char* id : { "address", "back", "forward", "reload", "preferences", "site-blocking" })
        g_signal_handlers_disconnect_by_data(gtk_builder_get_object(m_builder.get(), id), this);
    m_view->onBlockedCountChanged = nullptr;
    if (!m_windowDestroyed) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_window_destroy(m_window);
    }
}

void BrowserWindow::openEntry(const std::string& text)
{
    if (std::optional<std::string> address = addressFromEntry(text)) {
        m_view->load(*address);
        return;
    }
    std::string html = errorPageHtml(text, "This is not a web address.");
    webkit_web_view_load_html(m_view->webView(), html.c_str(), "about:blank");
}

BrowserPreferences& BrowserWindow::showPreferences()
{
    if (!m_preferences) {
        m_preferences = std::make_unique<BrowserPreferences>(BrowserSettings(m_paths.browserSettings()),
            BrowsingPreferences(m_paths.browserSettings()), m_window);
        m_preferences->onBlockersChanged = [this] { m_view->contentFilters().reload(); };
    }
    // The lists may have changed in the app meanwhile.
    m_view->refreshEngine();
    m_preferences->present();
    return *m_preferences;
}

void BrowserWindow::updateNavigation()
{
    gtk_widget_set_sensitive(GTK_WIDGET(m_back), webkit_web_view_can_go_back(m_view->webView()));
    gtk_widget_set_sensitive(GTK_WIDGET(m_forward), webkit_web_view_can_go_forward(m_view->webView()));
}

// The switch shows whether the page's site is on the allow list; it is
// insensitive for a page without a site (an error page, about:blank).
void BrowserWindow::updateSiteBlocking()
{
    const char* uri = webkit_web_view_get_uri(m_view->webView());
    std::string address = uri ? uri : "";
    bool hasSite = siteOfAddress(address).has_value();
    bool off = hasSite && blockingIsOff(*m_userDefaults, address);
    g_signal_handlers_block_by_func(m_siteBlocking, reinterpret_cast<gpointer>(onSiteBlockingToggled), this);
    gtk_toggle_button_set_active(m_siteBlocking, off);
    g_signal_handlers_unblock_by_func(m_siteBlocking, reinterpret_cast<gpointer>(onSiteBlockingToggled), this);
    gtk_widget_set_sensitive(GTK_WIDGET(m_siteBlocking), hasSite);
    gtk_widget_set_tooltip_text(GTK_WIDGET(m_siteBlocking), off ? "Turn blocking back on on this site" : "Turn off blocking on this site");
}

void BrowserWindow::onSiteBlockingToggled(GtkToggleButton* button, gpointer data)
{
    auto* self = static_cast<BrowserWindow*>(data);
    const char* uri = webkit_web_view_get_uri(self->m_view->webView());
    if (uri && setBlockingOff(*self->m_userDefaults, uri, gtk_toggle_button_get_active(button))) {
        // The engine's answers at once, the content blockers once they are
        // compiled again with the allow list; then the page as it now is.
        self->m_view->setAllowedHosts(AllowList(*self->m_userDefaults).hosts());
        if (!self->m_services)
            self->m_services = std::make_unique<AppServices>(realAppServices(self->m_paths));
        UpdatePipeline(*self->m_services).reloadAllBlockers();
        webkit_web_view_reload(self->m_view->webView());
    }
    self->updateSiteBlocking();
}

void BrowserWindow::onAddressActivate(GtkEntry* entry, gpointer self)
{
    static_cast<BrowserWindow*>(self)->openEntry(gtk_editable_get_text(GTK_EDITABLE(entry)));
}

void BrowserWindow::onBack(GtkButton*, gpointer self)
{
    webkit_web_view_go_back(static_cast<BrowserWindow*>(self)->m_view->webView());
}

void BrowserWindow::onForward(GtkButton*, gpointer self)
{
    webkit_web_view_go_forward(static_cast<BrowserWindow*>(self)->m_view->webView());
}

void BrowserWindow::onReload(GtkButton*, gpointer self)
{
    webkit_web_view_reload(static_cast<BrowserWindow*>(self)->m_view->webView());
}

void BrowserWindow::onPreferences(GtkButton*, gpointer self)
{
    static_cast<BrowserWindow*>(self)->showPreferences();
}

void BrowserWindow::onUriChanged(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<BrowserWindow*>(data);
    const char* uri = webkit_web_view_get_uri(self->m_view->webView());
    if (uri && !gtk_widget_has_focus(GTK_WIDGET(self->m_address)))
        gtk_editable_set_text(GTK_EDITABLE(self->m_address), uri);
    self->updateNavigation();
    self->updateSiteBlocking();
}

void BrowserWindow::onTitleChanged(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<BrowserWindow*>(data);
    const char* title = webkit_web_view_get_title(self->m_view->webView());
    std::string text = title && *title ? std::string(title) + " — Velmora" : "Velmora";
    gtk_window_set_title(self->m_window, text.c_str());
    self->updateNavigation();
}

} // namespace velmora::browser
