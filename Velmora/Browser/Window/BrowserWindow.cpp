/*
 * Builds the GTK window around one BrowserView and keeps its controls in step with the page. User
 * signals arrive in static handlers whose data pointer is the BrowserWindow, and these either call
 * openEntry and showPreferences or drive the WebKit view directly. In the other direction, the web
 * view's uri and title notifications and the view's blocked-count callback update the entry, the
 * title, the arrows and the label. Those callbacks hold a raw `this`, so the destructor detaches
 * from the view and the window before the members go away.
 */
#include "Velmora/Browser/Window/BrowserWindow.h"

#include "Velmora/Browser/Host/AddressText.h"
#include "Velmora/Browser/Window/BrowserResources.h"

namespace velmora::browser {

BrowserWindow::BrowserWindow(GtkApplication* application, const AppPaths& paths, BrowserView::Options options)
    : m_paths(paths)
    , m_view(std::make_unique<BrowserView>(paths, options))
{
    // The builder reads its template from these resources, so they must be registered first; GTK
    // aborts the program when the resource path cannot be found.
    registerBrowserResources();
    m_builder.reset(gtk_builder_new_from_resource("/org/velmora/Velmora/browser/BrowserWindow.ui"));
    // The pointers returned here are borrowed from the builder, not owned.
    auto object = [this](const char* id) { return gtk_builder_get_object(m_builder.get(), id); };
    m_window = GTK_WINDOW(object("window"));
    // Null is allowed and leaves the window outside any application, as the tests do.
    if (application)
        gtk_window_set_application(m_window, application);
    m_address = GTK_ENTRY(object("address"));
    m_blocked = GTK_LABEL(object("blocked"));
    m_back = GTK_BUTTON(object("back"));
    m_forward = GTK_BUTTON(object("forward"));

    GtkWidget* webView = GTK_WIDGET(m_view->webView());
    gtk_widget_set_vexpand(webView, TRUE);
    gtk_box_append(GTK_BOX(object("content")), webView);

    g_signal_connect(m_address, "activate", G_CALLBACK(onAddressActivate), this);
    g_signal_connect(m_back, "clicked", G_CALLBACK(onBack), this);
    g_signal_connect(m_forward, "clicked", G_CALLBACK(onForward), this);
    g_signal_connect(object("reload"), "clicked", G_CALLBACK(onReload), this);
    g_signal_connect(object("preferences"), "clicked", G_CALLBACK(onPreferences), this);
    g_signal_connect(webView, "notify::uri", G_CALLBACK(onUriChanged), this);
    g_signal_connect(webView, "notify::title", G_CALLBACK(onTitleChanged), this);
    // GTK can destroy the window before this object goes; the flag keeps the destructor from
    // destroying it a second time.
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
    // Goes first because the preferences were given m_window and their callback reaches into
    // m_view. Left to member destruction, they would outlive the gtk_window_destroy call below.
    m_preferences.reset();
    // Matching on the data pointer drops both notify handlers at once, while m_view is still
    // alive.
    g_signal_handlers_disconnect_by_data(m_view->webView(), this);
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
    // The error page replaces the current one instead of leaving it in place, so a rejected entry
    // is also an ordinary page load that can be waited for.
    std::string html = errorPageHtml(text, "This is not a web address.");
    webkit_web_view_load_html(m_view->webView(), html.c_str(), "about:blank");
}

BrowserPreferences& BrowserWindow::showPreferences()
{
    if (!m_preferences) {
        m_preferences = std::make_unique<BrowserPreferences>(BrowserSettings(m_paths.browserSettings()),
            BrowsingPreferences(m_paths.browserSettings()), m_window);
        // Reloads straight from the switch, without depending on the file watch and its settle
        // delay.
        m_preferences->onBlockersChanged = [this] { m_view->contentFilters().reload(); };
    }
    // The lists may have changed in the app meanwhile.
    m_view->refreshEngine();
    m_preferences->present();
    return *m_preferences;
}

void BrowserWindow::updateNavigation()
{
    // The arrows follow WebKit's own history state, so they are recomputed after uri and title
    // changes rather than tracked here.
    gtk_widget_set_sensitive(GTK_WIDGET(m_back), webkit_web_view_can_go_back(m_view->webView()));
    gtk_widget_set_sensitive(GTK_WIDGET(m_forward), webkit_web_view_can_go_forward(m_view->webView()));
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
}

void BrowserWindow::onTitleChanged(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<BrowserWindow*>(data);
    const char* title = webkit_web_view_get_title(self->m_view->webView());
    // A null or empty title falls back to the bare name; "Second" becomes "Second — Velmora".
    std::string text = title && *title ? std::string(title) + " — Velmora" : "Velmora";
    gtk_window_set_title(self->m_window, text.c_str());
    self->updateNavigation();
}

} // namespace velmora::browser
