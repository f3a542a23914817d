/*
 * Shows one web page in a template-built screen and keeps the busy overlay in step with the load.
 * The setters fill a heap-held state; view_did_load wires the WebKit signals and queues an idle
 * turn, which starts the load and arms a time-out. The finish signal, the failure signal and the
 * time-out then compete to report the result, and the settled flag lets the first one win. The
 * address and the back-button choice must be set before those steps read them, as their setters
 * just store the value. Dispose cancels both main-loop sources, because their callbacks hold the
 * screen as a bare pointer.
 */
#include "Velmora/Screens/CustomWebViewController.h"

#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/FeedbackMailer.h"
#include "Velmora/Screens/WidgetProperties.h"
#include "Velmora/Screens/Presentation.h"

#include <adwaita.h>

namespace {

// Kept outside the instance struct, which GObject allocates as zeroed memory without running C++
// constructors. init creates it and finalize deletes it. With settled true from the start, events
// before the first loadPage are ignored.
struct WebPageState {
    std::string navTitle;
    std::string url;
    bool needShowBackButton = true;
    std::function<void()> dismissBlock;
    // Seconds; loadPage turns it into milliseconds when it arms the timer.
    double timeout = velmora::screens::webPageLoadTimeout;
    // Zero means that no source is pending. The callbacks reset their id before they end, so a
    // finished source is not removed a second time.
    guint timeoutSource = 0;
    guint loadSource = 0;
    // Set once the current load has been reported (finished, failed, timed
    // out); later events of that load are ignored.
    bool settled = true;
    // Set when a load breaks off after its first stage, so that onLoadChanged does not take the
    // finish event that follows for a success.
    bool failedAfterCommit = false;
};

} // namespace

struct _CustomWebViewController {
    BaseViewController parent_instance;
    AdwHeaderBar* headerBar;
    AdwWindowTitle* windowTitle;
    GtkButton* cancelButton;
    GtkButton* contactButton;
    WebKitWebView* webView;
    WebPageState* state;
};

G_DEFINE_TYPE(CustomWebViewController, custom_web_view_controller, VM_TYPE_BASE_VIEW_CONTROLLER)

using namespace velmora::screens;

namespace {

void stopTimeout(CustomWebViewController* self)
{
    if (self->state->timeoutSource) {
        g_source_remove(self->state->timeoutSource);
        self->state->timeoutSource = 0;
    }
}

void reportFailure(CustomWebViewController* self)
{
    self->state->settled = true;
    stopTimeout(self);
    hideHud(VM_BASE_VIEW_CONTROLLER(self), true);
    showError(VM_BASE_VIEW_CONTROLLER(self), velmora::localized("label_web_laod_error"), false, errorDelay);
}

gboolean onTimeout(gpointer data)
{
    auto* self = VM_CUSTOM_WEB_VIEW_CONTROLLER(data);
    // The source ends with this call, so its id is forgotten first; otherwise stopTimeout, reached
    // through reportFailure, would remove the source that is running.
    self->state->timeoutSource = 0;
    if (self->state->settled)
        return G_SOURCE_REMOVE;
    // A page still loading after the time-out counts as unreachable. A stop
    // alone does nothing when the web process has not begun the load yet;
    // an empty page in its place ends it in every case.
    reportFailure(self);
    // Both calls can cause further load events. They come after reportFailure because settled is
    // true by then, so the finish of the blank page is not taken for that of the real one.
    webkit_web_view_stop_loading(self->webView);
    webkit_web_view_load_uri(self->webView, "about:blank");
    return G_SOURCE_REMOVE;
}

void loadPage(CustomWebViewController* self)
{
    // Parsed just as a check; the text itself is what gets loaded. When parsing fails nothing has
    // changed yet: no overlay, no timer, and settled as it was.
    GUri* uri = g_uri_parse(self->state->url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return;
    g_uri_unref(uri);
    // Reopens reporting before any WebKit call that can emit events for this load.
    self->state->settled = false;
    self->state->failedAfterCommit = false;
    constexpr std::string_view shippedScheme = "resource://";
    if (self->state->url.starts_with(shippedScheme)) {
        // The web process cannot read this process's resources: the page and
        // its style sheet are handed over as text.
        std::string path = self->state->url.substr(shippedScheme.size());
        GBytes* page = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        if (!page)
            return;
        std::string html(static_cast<const char*>(g_bytes_get_data(page, nullptr)), g_bytes_get_size(page));
        g_bytes_unref(page);
        // Keeps the trailing slash: "/a/b.html" gives "/a/", so the style sheet is looked up as
        // "/a/page.css".
        std::string folder = path.substr(0, path.rfind('/') + 1);
        if (GBytes* style = g_resources_lookup_data((folder + "page.css").c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)) {
            std::string css(static_cast<const char*>(g_bytes_get_data(style, nullptr)), g_bytes_get_size(style));
            g_bytes_unref(style);
            // The import line has to match this text exactly. Without a match, or without a
            // page.css, the page is handed over unchanged.
            if (auto at = html.find("<style>@import url(\"page.css\");</style>"); at != std::string::npos)
                html.replace(at, std::string_view("<style>@import url(\"page.css\");</style>").size(), "<style>" + css + "</style>");
        }
        // The last argument is the base address, against which WebKit resolves relative links in
        // the page.
        webkit_web_view_load_html(self->webView, html.c_str(), self->state->url.c_str());
    } else {
        webkit_web_view_load_uri(self->webView, self->state->url.c_str());
    }
    // A timer left from an earlier load would otherwise fire into this one. The default of 60.0
    // seconds becomes 60000 milliseconds.
    stopTimeout(self);
    self->state->timeoutSource = g_timeout_add(static_cast<guint>(self->state->timeout * 1000.0), onTimeout, self);
    showLoading(VM_BASE_VIEW_CONTROLLER(self), false);
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, CustomWebViewController* self)
{
    if (event != WEBKIT_LOAD_FINISHED || self->state->settled)
        return;
    // A failure after the page started to arrive leaves the overlay up (the
    // cancel button ends it).
    if (self->state->failedAfterCommit)
        return;
    self->state->settled = true;
    stopTimeout(self);
    hideHud(VM_BASE_VIEW_CONTROLLER(self), true);
}

// Returning TRUE marks the failure as handled, so WebKit does not put its own error page into the
// view.
gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent event, char*, GError* error, CustomWebViewController* self)
{
    if (self->state->settled)
        return TRUE;
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
        return TRUE; // replaced by another navigation
    // A failure at the started stage is reported at once. A later one leaves settled false and the
    // timer armed, so the time-out can still report it.
    if (event == WEBKIT_LOAD_STARTED)
        reportFailure(self);
    else
        self->state->failedAfterCommit = true;
    return TRUE;
}

} // namespace

static void custom_web_view_did_load(BaseViewController* base)
{
    auto* self = VM_CUSTOM_WEB_VIEW_CONTROLLER(base);
    adw_window_title_set_title(self->windowTitle, self->state->navTitle.c_str());
    // Read once here, so a later customWebSetNeedShowBackButton changes nothing on screen. The
    // pointer is cleared because the removal can destroy the button.
    if (!self->state->needShowBackButton && self->cancelButton) {
        adw_header_bar_remove(self->headerBar, GTK_WIDGET(self->cancelButton));
        self->cancelButton = nullptr;
    }
    if (self->contactButton)
        gtk_button_set_label(self->contactButton, velmora::localized("label_settings_support").c_str());
    g_signal_connect(self->webView, "load-changed", G_CALLBACK(onLoadChanged), self);
    g_signal_connect(self->webView, "load-failed", G_CALLBACK(onLoadFailed), self);
    // Loaded after the view set-up has finished.
    self->state->loadSource = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) -> gboolean {
        auto* screen = VM_CUSTOM_WEB_VIEW_CONTROLLER(data);
        // Cleared before loading, so dispose does not try to remove a source that is already
        // ending.
        screen->state->loadSource = 0;
        loadPage(screen);
        return G_SOURCE_REMOVE;
    }, self, nullptr);
}

static void custom_web_view_controller_dispose(GObject* object)
{
    auto* self = VM_CUSTOM_WEB_VIEW_CONTROLLER(object);
    // Dispose can run more than once; the zeroed ids and the null check on webView let a second
    // pass skip these steps. The signals are cut before the template goes, so no load event
    // reaches a half-dismantled screen.
    stopTimeout(self);
    if (self->state->loadSource) {
        g_source_remove(self->state->loadSource);
        self->state->loadSource = 0;
    }
    if (self->webView)
        g_signal_handlers_disconnect_by_data(self->webView, self);
    gtk_widget_dispose_template(GTK_WIDGET(object), VM_TYPE_CUSTOM_WEB_VIEW_CONTROLLER);
    G_OBJECT_CLASS(custom_web_view_controller_parent_class)->dispose(object);
}

static void custom_web_view_controller_finalize(GObject* object)
{
    // Deleted here and not in dispose, which reads the state whenever it runs.
    delete VM_CUSTOM_WEB_VIEW_CONTROLLER(object)->state;
    G_OBJECT_CLASS(custom_web_view_controller_parent_class)->finalize(object);
}

static void custom_web_view_controller_class_init(CustomWebViewControllerClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = custom_web_view_controller_dispose;
    G_OBJECT_CLASS(klass)->finalize = custom_web_view_controller_finalize;
    VM_BASE_VIEW_CONTROLLER_CLASS(klass)->view_did_load = custom_web_view_did_load;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widgetClass, "/org/velmora/Velmora/ui/CustomWebViewController.ui");
    gtk_widget_class_bind_template_child(widgetClass, CustomWebViewController, headerBar);
    gtk_widget_class_bind_template_child(widgetClass, CustomWebViewController, windowTitle);
    gtk_widget_class_bind_template_child(widgetClass, CustomWebViewController, cancelButton);
    gtk_widget_class_bind_template_child(widgetClass, CustomWebViewController, contactButton);
    gtk_widget_class_bind_template_child(widgetClass, CustomWebViewController, webView);
}

static void custom_web_view_controller_init(CustomWebViewController* self)
{
    // The builder finds template classes by name, so WebKit's has to be registered before the
    // template is built.
    g_type_ensure(WEBKIT_TYPE_WEB_VIEW);
    self->state = new WebPageState;
    gtk_widget_init_template(GTK_WIDGET(self));
    localizeTree(GTK_WIDGET(self));
    // Swapped, so the screen arrives as the handler's first argument in place of the button.
    g_signal_connect_swapped(self->cancelButton, "clicked", G_CALLBACK(customWebCancelButtonClick), self);
    g_signal_connect_swapped(self->contactButton, "clicked", G_CALLBACK(customWebContactUsButtonClick), self);
}

namespace velmora::screens {

void customWebSetNavTitle(CustomWebViewController* self, const std::string& title)
{
    // Stored in either case: when the view is not loaded yet, view_did_load copies it to the
    // header later.
    self->state->navTitle = title;
    if (baseViewControllerIsViewLoaded(VM_BASE_VIEW_CONTROLLER(self)))
        adw_window_title_set_title(self->windowTitle, title.c_str());
}

std::string shippedPageOr(std::string_view shipped, std::string_view web)
{
    constexpr std::string_view shippedScheme = "resource://";
    if (shipped.starts_with(shippedScheme)) {
        std::string path(shipped.substr(shippedScheme.size()));
        // Asks whether the resource exists without reading it. A shipped value with another scheme
        // falls through to the web address.
        if (g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr))
            return std::string(shipped);
    }
    return std::string(web);
}

void customWebSetUrl(CustomWebViewController* self, const std::string& url)
{
    // Storing starts no load; loadPage reads the address in the idle turn after view_did_load.
    self->state->url = url;
}

void customWebSetNeedShowBackButton(CustomWebViewController* self, bool show)
{
    self->state->needShowBackButton = show;
}

void customWebSetDismissBlock(CustomWebViewController* self, std::function<void()> block)
{
    self->state->dismissBlock = std::move(block);
}

void customWebSetLoadTimeout(CustomWebViewController* self, double seconds)
{
    // A timer already running keeps its length. A value of 0.5 gives 500 milliseconds.
    self->state->timeout = seconds;
}

WebKitWebView* customWebView(CustomWebViewController* self)
{
    return self->webView;
}

const char* customWebTitle(CustomWebViewController* self)
{
    return adw_window_title_get_title(self->windowTitle);
}

const std::string& customWebUrl(CustomWebViewController* self)
{
    // A reference into the screen's state: it follows later customWebSetUrl calls and must not
    // outlive the screen.
    return self->state->url;
}

GtkButton* customWebCancelButton(CustomWebViewController* self)
{
    return self->cancelButton;
}

GtkButton* customWebContactButton(CustomWebViewController* self)
{
    return self->contactButton;
}

void customWebCancelButtonClick(CustomWebViewController* self)
{
    hideHud(VM_BASE_VIEW_CONTROLLER(self), true);
    // The block may release the last reference to the screen.
    std::function<void()> block = self->state->dismissBlock;
    // After this call self may be gone, so just the copied block is used below.
    dismissScreen(VM_BASE_VIEW_CONTROLLER(self));
    if (block)
        block();
}

void customWebContactUsButtonClick(CustomWebViewController* self)
{
    composeFeedbackMail(VM_BASE_VIEW_CONTROLLER(self), false);
}

} // namespace velmora::screens
