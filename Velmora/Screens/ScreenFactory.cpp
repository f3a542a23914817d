/*
 * Builds a screen with GtkBuilder, picking the object whose id is the type's registered name. Each
 * build first calls a one-time set-up that registers the resources, types, icons and styles which
 * the interface files rely on. Failures come back as text in the result, success as a strong
 * reference that outlives the temporary builder.
 */
#include "Velmora/Screens/ScreenFactory.h"

#include "Velmora/Screens/AllowListViewController.h"
#include "Velmora/Screens/CustomWebViewController.h"
#include "Velmora/Screens/LaunchViewController.h"
#include "Velmora/Screens/NewSplitLeftViewController.h"
#include "Velmora/Screens/PageIndicator.h"
#include "Velmora/Screens/ProgressHud.h"
#include "Velmora/Screens/RegionViewController.h"
#include "Velmora/Screens/SafariCheckAlertViewController.h"
#include "Velmora/Screens/SafariEnableBlockingCell.h"
#include "Velmora/Screens/SafariTableViewCell.h"
#include "Velmora/Screens/SafariViewController.h"
#include "Velmora/Screens/SafariViewExtensionGuideCell.h"
#include "Velmora/Screens/SafariViewExtensionGuideController.h"
#include "Velmora/Screens/SettingsViewController.h"
#include "Velmora/Screens/SplitViewController.h"
#include "Velmora/Screens/TabBarViewController.h"
#include "Velmora/Screens/UserRulesViewController.h"

#include <adwaita.h>
#include <webkit/webkit.h>

extern "C" void velmora_ui_register_resource(void);

namespace velmora::screens {

namespace {
constexpr const char* resourcePrefix = "/org/velmora/Velmora/ui";
}

void registerScreens()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the work below, so the set-up runs once; there is no lock, so calls belong on the
    // GTK thread.
    registered = true;
    velmora_ui_register_resource();
    // GtkBuilder finds classes by name, so a type must be registered before a file that uses it is
    // parsed.
    for (GType type : { VM_TYPE_PROGRESS_HUD, VM_TYPE_PAGE_INDICATOR, VM_TYPE_BASE_VIEW_CONTROLLER,
             VM_TYPE_SAFARI_VIEW_CONTROLLER, VM_TYPE_REGION_VIEW_CONTROLLER, VM_TYPE_SAFARI_TABLE_VIEW_CELL,
             VM_TYPE_SAFARI_ENABLE_BLOCKING_CELL, VM_TYPE_SAFARI_CHECK_ALERT_VIEW_CONTROLLER,
             VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CELL, VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER,
             VM_TYPE_SETTINGS_VIEW_CONTROLLER, VM_TYPE_CUSTOM_WEB_VIEW_CONTROLLER, VM_TYPE_NEW_SPLIT_LEFT_VIEW_CONTROLLER,
             VM_TYPE_LAUNCH_VIEW_CONTROLLER, VM_TYPE_SPLIT_VIEW_CONTROLLER, VM_TYPE_TAB_BAR_VIEW_CONTROLLER,
             VM_TYPE_USER_RULES_VIEW_CONTROLLER, VM_TYPE_ALLOW_LIST_VIEW_CONTROLLER,
             WEBKIT_TYPE_WEB_VIEW })
        g_type_ensure(type);

    GdkDisplay* display = gdk_display_get_default();
    // Icons and styles belong to a display. Without one at the first call they are skipped, and
    // the flag stops later calls from adding them, so the display has to be open first.
    if (!display)
        return;
    gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(display), "/org/velmora/Velmora/ui/icons");
    GtkCssProvider* style = gtk_css_provider_new();
    gtk_css_provider_load_from_resource(style, "/org/velmora/Velmora/ui/style.css");
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(style), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(style);
}

ScreenResult tryInstantiateScreen(const std::string& storyboard, GType type)
{
    registerScreens();
    std::string path = std::string(resourcePrefix) + "/" + storyboard + ".ui";
    const char* identifier = g_type_name(type);
    ScreenResult result;
    // Checked apart from parsing so that an unknown name gets its own message; "Safari" becomes
    // /org/velmora/Velmora/ui/Safari.ui.
    if (!g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr)) {
        result.error = "no interface file named \"" + storyboard + "\"";
        return result;
    }
    GtkBuilder* builder = gtk_builder_new();
    // Limits the build to this object and its children; the list must end in null.
    const char* objects[] = { identifier, nullptr };
    GError* error = nullptr;
    if (!gtk_builder_add_objects_from_resource(builder, path.c_str(), objects, &error)) {
        result.error = "interface file \"" + storyboard + "\": " + error->message;
        g_error_free(error);
        g_object_unref(builder);
        return result;
    }
    GObject* object = gtk_builder_get_object(builder, identifier);
    if (!object) {
        result.error = "interface file \"" + storyboard + "\" has no screen \"" + identifier + "\"";
    } else if (!G_TYPE_CHECK_INSTANCE_TYPE(object, type)) {
        result.error = "screen \"" + std::string(identifier) + "\" in \"" + storyboard + "\" is a "
            + G_OBJECT_TYPE_NAME(object);
    } else {
        // The builder drops its own reference below, so the result takes another first; without it
        // the screen would go away with the builder.
        result.screen = G_OBJECT(g_object_ref_sink(object));
    }
    g_object_unref(builder);
    return result;
}

} // namespace velmora::screens
