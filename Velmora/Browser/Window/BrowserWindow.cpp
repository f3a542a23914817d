/*
 * Builds the browsing window from its template and ties the header's widgets to one web view.
 * Signals run both ways: the buttons and the address entry act on the view, while the view's
 * address and title changes refresh the entry, the window title and the header's buttons. A site
 * switch reloads the page twice, because the engine follows the new allow list at once but the
 * content blockers must first be compiled again. State that is no widget sits in its own heap
 * object, which has to exist before a handler runs and is taken down before the template's
 * widgets.
 */
#include "Velmora/Browser/Window/BrowserWindow.h"

#include "Velmora/Browser/Host/AddressText.h"
#include "Velmora/Browser/Host/SiteBlocking.h"
#include "Velmora/Browser/Window/BrowserResources.h"
#include "Velmora/Platform/AllowList.h"
#include "Velmora/Platform/AppServices.h"
#include "Velmora/Platform/BrowserSides.h"
#include "Velmora/Updates/RealServices.h"
#include "Velmora/Updates/UpdatePipeline.h"

#include <memory>
#include <utility>

namespace {

using velmora::browser::BrowserPreferences;
using velmora::browser::BrowserView;

// What the window owns besides its widgets; made by browserWindowNew and
// released when the window is disposed.
struct WindowState {
    WindowState(const velmora::AppPaths& paths, BrowserView::Options options)
        : paths(paths)
        , view(paths, std::move(options))
        , userDefaults(velmora::GSettingsUserDefaults::fromEnvironment(paths.userDefaults()))
    {
    }

    // The observer's callback holds a bare window pointer, so it is removed here, while the
    // services are still alive; the members are destroyed only after this body ends.
    ~WindowState()
    {
        if (services && blockersObserver)
            services->contentBlockerManager().removeReloadObserver(blockersObserver);
    }

    // Members are destroyed in reverse order of declaration: the services go before the user
    // defaults they share, and the view after both.
    velmora::AppPaths paths;
    BrowserView view;
    // The user defaults the allow list is kept in (the user-defaults file);
    // the services compile the blockers from these same ones.
    std::shared_ptr<velmora::UserDefaults> userDefaults;
    // The services the content blockers are reloaded with when the allow
    // list changes; made on first use.
    std::unique_ptr<velmora::AppServices> services;
    // 0 until onSiteBlockingToggled has made the services and added the observer; the destructor
    // then has nothing to remove.
    int blockersObserver = 0;
    // The page whose site was switched: it loads again once the content
    // blockers compiled with the allow list are in the view.
    std::string reloadWhenCompiled;
    std::unique_ptr<BrowserPreferences> preferences;
    // Set while the window itself moves the site switch, so that only the
    // user's toggles change the allow list.
    bool showingSiteBlocking = false;
};

} // namespace

// GObject allocates this struct zeroed and runs no C++ constructors, so the C++ members are kept
// behind the state pointer. The parent instance must stay the first field, or the casts to the
// parent types break.
struct _BrowserWindow {
    AdwApplicationWindow parent_instance;
    GtkBox* content;
    GtkEntry* address;
    GtkLabel* blocked;
    GtkButton* back;
    GtkButton* forward;
    GtkToggleButton* siteBlocking;
    // Null between g_object_new and browserWindowNew's next statement, and null again once
    // disposal has begun; webViewOf may not be called at those times.
    WindowState* state;
};

// Defines browser_window_get_type and browser_window_parent_class, and expects browser_window_init
// and browser_window_class_init under exactly these names.
G_DEFINE_TYPE(BrowserWindow, browser_window, ADW_TYPE_APPLICATION_WINDOW)

namespace {

WebKitWebView* webViewOf(BrowserWindow* self)
{
    return self->state->view.webView();
}

void updateNavigation(BrowserWindow* self)
{
    gtk_widget_set_sensitive(GTK_WIDGET(self->back), webkit_web_view_can_go_back(webViewOf(self)));
    gtk_widget_set_sensitive(GTK_WIDGET(self->forward), webkit_web_view_can_go_forward(webViewOf(self)));
}

// The switch shows whether the page's site is on the allow list; it is
// insensitive for a page without a site (an error page, about:blank).
void updateSiteBlocking(BrowserWindow* self)
{
    const char* uri = webkit_web_view_get_uri(webViewOf(self));
    // WebKit gives a null address while nothing has been loaded, and a std::string may not be
    // built from null.
    std::string address = uri ? uri : "";
    bool hasSite = velmora::browser::siteOfAddress(address).has_value();
    bool off = hasSite && velmora::browser::blockingIsOff(*self->state->userDefaults, address);
    // Setting the button emits "toggled" before the call returns, if the value changes. The flag
    // makes onSiteBlockingToggled ignore that signal, which would otherwise write the allow list
    // and reload the page.
    self->state->showingSiteBlocking = true;
    gtk_toggle_button_set_active(self->siteBlocking, off);
    self->state->showingSiteBlocking = false;
    gtk_widget_set_sensitive(GTK_WIDGET(self->siteBlocking), hasSite);
    gtk_widget_set_tooltip_text(GTK_WIDGET(self->siteBlocking), off ? "Turn blocking back on on this site" : "Turn off blocking on this site");
}

// Once the last of the blockers' compiles has ended, the view loads them
// and the page switched loads again, if it is still the one shown.
void reloadWhenBlockersCompiled(BrowserWindow* self)
{
    WindowState& state = *self->state;
    // Only this kind of manager tells how many reloads are pending. With another kind the cast
    // gives null, and the first report is enough to go on.
    auto* sides = dynamic_cast<velmora::BrowserSidesBlockerManager*>(&state.services->contentBlockerManager());
    if (state.reloadWhenCompiled.empty() || (sides && sides->pendingReloads() > 0))
        return;
    // The exchange empties the stored address before the filters reload, so later reports stop at
    // the check above. The callback compares addresses: if the user switched /page.html and has
    // since moved to /second.html, nothing is loaded again.
    state.view.reloadFilters([self, address = std::exchange(state.reloadWhenCompiled, {})] {
        const char* uri = webkit_web_view_get_uri(webViewOf(self));
        if (uri && address == uri)
            webkit_web_view_reload(webViewOf(self));
    });
}

// An active button means blocking is off for the site. The handler stores that, gives the engine
// the new hosts, starts the blockers' compile and reloads the page.
void onSiteBlockingToggled(GtkToggleButton* button, BrowserWindow* self)
{
    WindowState& state = *self->state;
    if (state.showingSiteBlocking)
        return;
    const char* uri = webkit_web_view_get_uri(webViewOf(self));
    if (uri && velmora::browser::setBlockingOff(*state.userDefaults, uri, gtk_toggle_button_get_active(button))) {
        // The engine's answers at once (this reload); the content blockers
        // once they are compiled again with the allow list, and the page
        // loads again then (reloadWhenBlockersCompiled).
        state.view.setAllowedHosts(velmora::AllowList(*state.userDefaults).hosts());
        if (!state.services) {
            state.services = std::make_unique<velmora::AppServices>(velmora::realAppServices(state.paths, std::nullopt, state.userDefaults));
            state.blockersObserver = state.services->contentBlockerManager().addReloadObserver(
                [self](const velmora::ReloadReport&) { reloadWhenBlockersCompiled(self); });
        }
        // Copied before the compile starts, so a report that comes during the call below already
        // finds it. A second toggle before the compile ends replaces the address, leaving one page
        // waiting.
        state.reloadWhenCompiled = uri;
        velmora::UpdatePipeline(*state.services).reloadAllBlockers();
        webkit_web_view_reload(webViewOf(self));
    }
    // Also reached when there was no address or setBlockingOff returned false: the button then
    // goes back to what the allow list says.
    updateSiteBlocking(self);
}

void onAddressActivate(GtkEntry* entry, BrowserWindow* self)
{
    velmora::browser::browserWindowOpenEntry(self, gtk_editable_get_text(GTK_EDITABLE(entry)));
}

void onBack(GtkButton*, BrowserWindow* self)
{
    webkit_web_view_go_back(webViewOf(self));
}

void onForward(GtkButton*, BrowserWindow* self)
{
    webkit_web_view_go_forward(webViewOf(self));
}

void onReload(GtkButton*, BrowserWindow* self)
{
    webkit_web_view_reload(webViewOf(self));
}

void onPreferences(GtkButton*, BrowserWindow* self)
{
    velmora::browser::browserWindowShowPreferences(self);
}

// A null address leaves the entry's text alone, yet the buttons and the switch are still brought
// up to date.
void onUriChanged(WebKitWebView* view, GParamSpec*, BrowserWindow* self)
{
    const char* uri = webkit_web_view_get_uri(view);
    if (uri && !gtk_widget_has_focus(GTK_WIDGET(self->address)))
        gtk_editable_set_text(GTK_EDITABLE(self->address), uri);
    updateNavigation(self);
    updateSiteBlocking(self);
}

void onTitleChanged(WebKitWebView* view, GParamSpec*, BrowserWindow* self)
{
    const char* title = webkit_web_view_get_title(view);
    // A null or empty title gives the bare name: "Second" becomes "Second — Velmora", "" becomes
    // "Velmora".
    std::string text = title && *title ? std::string(title) + " — Velmora" : "Velmora";
    gtk_window_set_title(GTK_WINDOW(self), text.c_str());
    updateNavigation(self);
}

} // namespace

static void browser_window_dispose(GObject* object)
{
    auto* self = VM_BROWSER_WINDOW(object);
    // GObject may run dispose more than once; taking the pointer out makes later runs skip this
    // block.
    if (WindowState* state = std::exchange(self->state, nullptr)) {
        // The preferences go first, as their callback refers to the state deleted below.
        state->preferences.reset();
        state->view.onBlockedCountChanged = nullptr;
        // The web view can outlive the state while the content box holds it. A notify arriving
        // then would reach webViewOf with a null state, so every handler connected with this
        // window as data is cut first.
        g_signal_handlers_disconnect_by_data(state->view.webView(), self);
        delete state;
    }
    gtk_widget_dispose_template(GTK_WIDGET(object), VM_TYPE_BROWSER_WINDOW);
    G_OBJECT_CLASS(browser_window_parent_class)->dispose(object);
}

static void browser_window_class_init(BrowserWindowClass* klass)
{
    // The template is looked up by its resource path, so the resources must be registered before
    // it is set.
    velmora::browser::registerBrowserResources();
    G_OBJECT_CLASS(klass)->dispose = browser_window_dispose;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widgetClass, "/org/velmora/Velmora/browser/BrowserWindow.ui");
    // Each name must be both a field of the struct and an id in the template. Reload and
    // preferences have no field, since only their callbacks are needed.
    gtk_widget_class_bind_template_child(widgetClass, BrowserWindow, content);
    gtk_widget_class_bind_template_child(widgetClass, BrowserWindow, address);
    gtk_widget_class_bind_template_child(widgetClass, BrowserWindow, blocked);
    gtk_widget_class_bind_template_child(widgetClass, BrowserWindow, back);
    gtk_widget_class_bind_template_child(widgetClass, BrowserWindow, forward);
    gtk_widget_class_bind_template_child(widgetClass, BrowserWindow, siteBlocking);
    // The template finds these handlers by function name, so renaming one means changing the
    // template too.
    gtk_widget_class_bind_template_callback(widgetClass, onAddressActivate);
    gtk_widget_class_bind_template_callback(widgetClass, onBack);
    gtk_widget_class_bind_template_callback(widgetClass, onForward);
    gtk_widget_class_bind_template_callback(widgetClass, onReload);
    gtk_widget_class_bind_template_callback(widgetClass, onPreferences);
    gtk_widget_class_bind_template_callback(widgetClass, onSiteBlockingToggled);
}

static void browser_window_init(BrowserWindow* self)
{
    gtk_widget_init_template(GTK_WIDGET(self));
}

namespace velmora::browser {

BrowserWindow* browserWindowNew(GtkApplication* application, const AppPaths& paths, BrowserView::Options options)
{
    auto* self = VM_BROWSER_WINDOW(g_object_new(VM_TYPE_BROWSER_WINDOW, "application", application, nullptr));
    // g_object_new has already built the template, so the content box exists; the state has to be
    // set before webViewOf is used below.
    self->state = new WindowState(paths, std::move(options));

    GtkWidget* webView = GTK_WIDGET(webViewOf(self));
    gtk_widget_set_vexpand(webView, TRUE);
    gtk_box_append(self->content, webView);
    g_signal_connect(webView, "notify::uri", G_CALLBACK(onUriChanged), self);
    g_signal_connect(webView, "notify::title", G_CALLBACK(onTitleChanged), self);
    // Captures the window without a reference, which is why disposal clears this callback before
    // the state goes.
    self->state->view.onBlockedCountChanged = [self](unsigned count) {
        std::string text = std::to_string(count) + " blocked";
        gtk_label_set_text(self->blocked, text.c_str());
    };
    return self;
}

BrowserView& browserWindowView(BrowserWindow* self)
{
    return self->state->view;
}

void browserWindowOpenEntry(BrowserWindow* self, const std::string& text)
{
    if (std::optional<std::string> address = addressFromEntry(text)) {
        self->state->view.load(*address);
        return;
    }
    // The typed text is shown in a page based on about:blank, an address without a site, so the
    // site switch turns insensitive.
    std::string html = errorPageHtml(text, "This is not a web address.");
    webkit_web_view_load_html(webViewOf(self), html.c_str(), "about:blank");
}

BrowserPreferences& browserWindowShowPreferences(BrowserWindow* self)
{
    WindowState& state = *self->state;
    if (!state.preferences) {
        state.preferences = std::make_unique<BrowserPreferences>(BrowserSettings(state.paths.browserSettings()),
            BrowsingPreferences(state.paths.browserSettings()), GTK_WINDOW(self));
        // The reference stays good because the state never moves on the heap and the preferences
        // are reset before it is deleted.
        state.preferences->onBlockersChanged = [&state] { state.view.contentFilters().reload(); };
    }
    // The lists may have changed in the app meanwhile.
    state.view.refreshEngine();
    state.preferences->present();
    return *state.preferences;
}

GtkEntry* browserWindowAddressEntry(BrowserWindow* self)
{
    return self->address;
}

GtkLabel* browserWindowBlockedLabel(BrowserWindow* self)
{
    return self->blocked;
}

GtkButton* browserWindowBackButton(BrowserWindow* self)
{
    return self->back;
}

GtkButton* browserWindowForwardButton(BrowserWindow* self)
{
    return self->forward;
}

GtkToggleButton* browserWindowSiteBlockingButton(BrowserWindow* self)
{
    return self->siteBlocking;
}

} // namespace velmora::browser
