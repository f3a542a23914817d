/*
 * Keeps a row of small buttons in step with a page count and a current page. The buttons are the
 * widget's direct children in page order, so a child's position is its page number and no separate
 * list is kept. Changing the count rebuilds them all, and both setters finish in updateDots. A
 * click only emits the signal with the dot's index; the current page stays as it is until the
 * listener calls pageIndicatorSetCurrentPage.
 */
#include "Velmora/Screens/PageIndicator.h"

#include "Velmora/Platform/Localization.h"

#include <algorithm>

// Both numbers start at zero, as GObject clears new instances. After either setter, current lies
// between 0 and pages - 1, or is 0 when there are no pages.
struct _PageIndicator {
    GtkWidget parent_instance;
    int pages;
    int current;
};

G_DEFINE_TYPE(PageIndicator, page_indicator, GTK_TYPE_WIDGET)

namespace {
guint dotActivatedSignal = 0;
}

// A plain GtkWidget subclass has to unparent its own children before it is finalized. Taking the
// first child until none is left avoids stepping on from a child just removed.
static void page_indicator_dispose(GObject* object)
{
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object)))
        gtk_widget_unparent(child);
    G_OBJECT_CLASS(page_indicator_parent_class)->dispose(object);
}

static void page_indicator_class_init(PageIndicatorClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = page_indicator_dispose;
    gtk_widget_class_set_layout_manager_type(GTK_WIDGET_CLASS(klass), GTK_TYPE_BOX_LAYOUT);
    gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "pageindicator");
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_GROUP);
    dotActivatedSignal = g_signal_new("dot-activated", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
        nullptr, G_TYPE_NONE, 1, G_TYPE_INT);
}

static void page_indicator_init(PageIndicator* self)
{
    auto* layout = GTK_BOX_LAYOUT(gtk_widget_get_layout_manager(GTK_WIDGET(self)));
    gtk_box_layout_set_spacing(layout, 9);
    gtk_widget_set_halign(GTK_WIDGET(self), GTK_ALIGN_CENTER);
}

namespace velmora::screens {

namespace {

// Visits every dot and not just the two that change, so it is also right after a rebuild, when all
// dots are new. The accessible state is set together with the class to keep both in agreement.
void updateDots(PageIndicator* self)
{
    int index = 0;
    for (GtkWidget* dot = gtk_widget_get_first_child(GTK_WIDGET(self)); dot; dot = gtk_widget_get_next_sibling(dot), ++index) {
        if (index == self->current)
            gtk_widget_add_css_class(dot, "current");
        else
            gtk_widget_remove_css_class(dot, "current");
        gtk_accessible_update_state(GTK_ACCESSIBLE(dot), GTK_ACCESSIBLE_STATE_SELECTED, index == self->current, -1);
    }
}

} // namespace

PageIndicator* pageIndicatorNew()
{
    return VM_PAGE_INDICATOR(g_object_new(VM_TYPE_PAGE_INDICATOR, nullptr));
}

// A negative count is treated as 0. The current page survives the rebuild where it can: with page
// 4 of 5 current, a new count of 3 gives clamp(4, 0, 2) = 2.
void pageIndicatorSetNumberOfPages(PageIndicator* self, int pages)
{
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(self)))
        gtk_widget_unparent(child);
    self->pages = std::max(pages, 0);
    for (int i = 0; i < self->pages; ++i) {
        GtkWidget* dot = gtk_button_new();
        gtk_widget_set_size_request(dot, 8, 8);
        gtk_widget_set_valign(dot, GTK_ALIGN_CENTER);
        gtk_widget_add_css_class(dot, "page-dot");
        std::string name = velmora::localizedFormat("label_enable_guide_page", i + 1);
        gtk_accessible_update_property(GTK_ACCESSIBLE(dot), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
        gtk_widget_set_tooltip_text(dot, name.c_str());
        // The index is stored from 0 while the spoken name counts from 1, so the first dot is
        // named with 1 and emits 0.
        g_object_set_data(G_OBJECT(dot), "velmora-page", GINT_TO_POINTER(i));
        g_signal_connect(dot, "clicked", G_CALLBACK(+[](GtkButton* button, PageIndicator* indicator) {
            g_signal_emit(indicator, dotActivatedSignal, 0, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "velmora-page")));
        }), self);
        gtk_widget_set_parent(dot, GTK_WIDGET(self));
    }
    // The inner max keeps the upper bound at 0 for an empty row; std::clamp requires that it is
    // not below the lower one.
    self->current = std::clamp(self->current, 0, std::max(self->pages - 1, 0));
    updateDots(self);
}

int pageIndicatorNumberOfPages(PageIndicator* self)
{
    return self->pages;
}

// An index out of range goes to the nearest end: with 3 pages, 7 becomes 2 and -1 becomes 0.
void pageIndicatorSetCurrentPage(PageIndicator* self, int page)
{
    self->current = std::clamp(page, 0, std::max(self->pages - 1, 0));
    updateDots(self);
}

int pageIndicatorCurrentPage(PageIndicator* self)
{
    return self->current;
}

// A negative page or one past the last dot matches no child and gives nullptr.
GtkWidget* pageIndicatorDot(PageIndicator* self, int page)
{
    int index = 0;
    for (GtkWidget* dot = gtk_widget_get_first_child(GTK_WIDGET(self)); dot; dot = gtk_widget_get_next_sibling(dot), ++index) {
        if (index == page)
            return dot;
    }
    return nullptr;
}

} // namespace velmora::screens
