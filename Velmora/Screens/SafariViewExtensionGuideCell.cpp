/*
 * Shows one step of a picture guide: a drawing or screenshot, the step number and a text.
 * guideCellConfigure turns an index and a browser into a picture name and a text key, and stores
 * the name. showPicture turns the stored name into a resource path, both on configuring and
 * whenever the style manager reports a change between light and dark. A cell can be configured
 * again at any time, and the new step replaces the old one.
 */
#include "Velmora/Screens/SafariViewExtensionGuideCell.h"

#include "Velmora/Platform/Localization.h"
#include "Velmora/Support/Review.h"

#include <adwaita.h>

#include <string>

struct _SafariViewExtensionGuideCell {
    GtkWidget parent_instance;
    GtkPicture* imageView;
    GtkLabel* subscriptLabel;
    GtkLabel* titleLabel;
    int index;
    // Owned by the cell and freed in finalize; null until the first guideCellConfigure.
    char* pictureName;
};

G_DEFINE_TYPE(SafariViewExtensionGuideCell, safari_view_extension_guide_cell, GTK_TYPE_WIDGET)

namespace {

// The picture in the style now in use (the dark ones are made at build time).
void showPicture(SafariViewExtensionGuideCell* self)
{
    // The style can change before the cell is configured, and then there is no picture to load.
    if (!self->pictureName)
        return;
    bool dark = adw_style_manager_get_dark(adw_style_manager_get_default());
    std::string path = velmora::screens::guidePicturePath(self->pictureName, dark);
    gtk_picture_set_resource(self->imageView, path.c_str());
}

} // namespace

static void safari_view_extension_guide_cell_dispose(GObject* object)
{
    // The style manager lives as long as the application; a handler left on it would call
    // showPicture with a cell that is gone.
    g_signal_handlers_disconnect_by_data(adw_style_manager_get_default(), object);
    gtk_widget_dispose_template(GTK_WIDGET(object), VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CELL);
    // A plain GtkWidget does not drop its children by itself, so any that are left are unparented
    // here before it is finalized.
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object)))
        gtk_widget_unparent(child);
    G_OBJECT_CLASS(safari_view_extension_guide_cell_parent_class)->dispose(object);
}

static void safari_view_extension_guide_cell_finalize(GObject* object)
{
    g_free(VM_SAFARI_VIEW_EXTENSION_GUIDE_CELL(object)->pictureName);
    G_OBJECT_CLASS(safari_view_extension_guide_cell_parent_class)->finalize(object);
}

static void safari_view_extension_guide_cell_class_init(SafariViewExtensionGuideCellClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = safari_view_extension_guide_cell_dispose;
    G_OBJECT_CLASS(klass)->finalize = safari_view_extension_guide_cell_finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widgetClass, "/org/velmora/Velmora/ui/SafariViewExtensionGuideCell.ui");
    gtk_widget_class_bind_template_child(widgetClass, SafariViewExtensionGuideCell, imageView);
    gtk_widget_class_bind_template_child(widgetClass, SafariViewExtensionGuideCell, subscriptLabel);
    gtk_widget_class_bind_template_child(widgetClass, SafariViewExtensionGuideCell, titleLabel);
    // The cell draws and measures nothing itself; the bin layout gives its content the whole area.
    gtk_widget_class_set_layout_manager_type(widgetClass, GTK_TYPE_BIN_LAYOUT);
}

static void safari_view_extension_guide_cell_init(SafariViewExtensionGuideCell* self)
{
    gtk_widget_init_template(GTK_WIDGET(self));
    // Swapped, so the cell arrives as the first argument and showPicture can serve as the handler
    // directly.
    g_signal_connect_swapped(adw_style_manager_get_default(), "notify::dark", G_CALLBACK(showPicture), self);
    // The drawing is explained by the text under it.
    gtk_accessible_update_state(GTK_ACCESSIBLE(self->imageView), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    // Without a tall top safe area (a classic status bar, and every desktop)
    // the picture is 320 x 400; otherwise the interface file's size stays.
    if (!velmora::hasTopSafeAreaInset(std::nullopt))
        gtk_widget_set_size_request(GTK_WIDGET(self->imageView), velmora::screens::guidePictureWidth,
            velmora::screens::guidePictureHeight);
}

namespace velmora::screens {

// Builds the path from the name alone and does not check that the resource exists.
// "safari_enable_guide_3" gives guide/dark/safari_enable_guide_3.svg in the dark style and
// guide/safari_enable_guide_3.svg in the light one, while "gnome_web_enable_guide_3" gives
// guide/gnome_web_enable_guide_3.png in both.
std::string guidePicturePath(std::string_view name, bool dark)
{
    // GNOME Web's steps are screenshots of its windows, in one style.
    if (name.starts_with("gnome_web_"))
        return "/org/velmora/Velmora/ui/guide/" + std::string(name) + ".png";
    return std::string("/org/velmora/Velmora/ui/guide/") + (dark ? "dark/" : "") + std::string(name) + ".svg";
}

SafariViewExtensionGuideCell* guideCellNew()
{
    return VM_SAFARI_VIEW_EXTENSION_GUIDE_CELL(g_object_new(VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CELL, nullptr));
}

void guideCellConfigure(SafariViewExtensionGuideCell* self, int index, GuidedBrowser browser)
{
    self->index = index;
    // Indexes count from 0, names and texts from 1: index 2 shows "3" and uses
    // safari_enable_guide_3 and label_enable_guide_desc_3. The index is not checked against the
    // number of steps.
    std::string number = std::to_string(index + 1);
    bool gnomeWeb = browser == GuidedBrowser::gnomeWeb;
    // GNOME Web's steps are screenshots of its real windows.
    std::string picture = (gnomeWeb ? "gnome_web_enable_guide_" : "safari_enable_guide_") + number;
    // On the first call the name is null, which g_free accepts.
    g_free(self->pictureName);
    self->pictureName = g_strdup(picture.c_str());
    // Must follow the new name, as showPicture reads it from the cell.
    showPicture(self);
    gtk_label_set_text(self->subscriptLabel, number.c_str());
    gtk_label_set_text(self->titleLabel, localized((gnomeWeb ? "label_gnome_web_guide_desc_" : "label_enable_guide_desc_") + number).c_str());
}

int guideCellIndex(SafariViewExtensionGuideCell* self)
{
    return self->index;
}

GtkPicture* guideCellImageView(SafariViewExtensionGuideCell* self)
{
    return self->imageView;
}

GtkLabel* guideCellSubscriptLabel(SafariViewExtensionGuideCell* self)
{
    return self->subscriptLabel;
}

GtkLabel* guideCellTitleLabel(SafariViewExtensionGuideCell* self)
{
    return self->titleLabel;
}

const char* guideCellPictureName(SafariViewExtensionGuideCell* self)
{
    // Never null, so it can be compared or copied before the cell is configured. The pointer is
    // good only until the next guideCellConfigure or the end of the cell.
    return self->pictureName ? self->pictureName : "";
}

} // namespace velmora::screens
