/*
 * Runs a paged guide: a carousel of step cells, a row of dots and a done button. init creates all
 * the pages for one browser and wires the signals. Keys and dots both go through showPage, which
 * scrolls the carousel; when the page has changed, guideScrollViewDidEndDecelerating reads the
 * carousel's position and sets the current dot. The dots are thus never set by the input itself.
 * Pages run left to right in every language while the dots are mirrored, so page and dot numbers
 * are converted in right-to-left text.
 */
#include "Velmora/Screens/SafariViewExtensionGuideController.h"

#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/WidgetProperties.h"
#include "Velmora/Screens/Presentation.h"
#include "Velmora/Screens/ScreenServices.h"

#include <cmath>

struct _SafariViewExtensionGuideController {
    BaseViewController parent_instance;
    AdwWindowTitle* windowTitle;
    GtkButton* doneButton;
    AdwCarousel* collectionView;
    PageIndicator* pageControl;
};

G_DEFINE_TYPE(SafariViewExtensionGuideController, safari_view_extension_guide_controller, VM_TYPE_BASE_VIEW_CONTROLLER)

using namespace velmora::screens;

namespace {

void showPage(SafariViewExtensionGuideController* self, int page)
{
    int pages = static_cast<int>(adw_carousel_get_n_pages(self->collectionView));
    // Left on the first page asks for -1 and Right on the last asks for the page count; both end
    // here, so the key table needs no limits of its own.
    if (page < 0 || page >= pages)
        return;
    adw_carousel_scroll_to(self->collectionView, adw_carousel_get_nth_page(self->collectionView, page), TRUE);
}

int shownPage(SafariViewExtensionGuideController* self)
{
    // Rounds to the nearest page, as the position is a fraction during a scroll: 1.4 counts as
    // page 1 and 1.6 as page 2.
    return static_cast<int>(adw_carousel_get_position(self->collectionView) + 0.5);
}

// The pictures run left to right in every language, so the arrows page
// that way too; Home and End go to the first and last page.
void addPagingKeys(SafariViewExtensionGuideController* self)
{
    // A trigger and the rule that gives the wanted page from the one shown and the page count. The
    // result may lie outside the range, since showPage drops it.
    struct Key {
        const char* trigger;
        int (*target)(int shown, int pages);
    };
    // Static because each action keeps a pointer to its entry, which has to outlive this call.
    static const Key keys[] = {
        { "Left|Page_Up", [](int shown, int) { return shown - 1; } },
        { "Right|Page_Down", [](int shown, int) { return shown + 1; } },
        { "Home", [](int, int) { return 0; } },
        { "End", [](int, int pages) { return pages - 1; } },
    };
    GtkEventController* controller = gtk_shortcut_controller_new();
    // With the managed scope the window handles the shortcuts, so the keys work wherever the focus
    // is in it and not only inside the guide.
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(controller), GTK_SHORTCUT_SCOPE_MANAGED);
    for (const Key& key : keys) {
        // The plus turns the lambda into the plain function pointer that the C interface takes;
        // the key entry comes in through data.
        GtkShortcutAction* action = gtk_callback_action_new(+[](GtkWidget* widget, GVariant*, gpointer data) -> gboolean {
            auto* guide = VM_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER(widget);
            auto* target = static_cast<const Key*>(data)->target;
            showPage(guide, target(shownPage(guide), static_cast<int>(adw_carousel_get_n_pages(guide->collectionView))));
            // Reported as handled even when the page did not move, so a key pressed at either end
            // goes no further.
            return TRUE;
        }, const_cast<Key*>(&key), nullptr);
        // The controller takes over the shortcut, which in turn owns its trigger and action;
        // nothing is released here. The bar in a trigger string separates alternative keys.
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(controller),
            gtk_shortcut_new(gtk_shortcut_trigger_parse_string(key.trigger), action));
    }
    gtk_widget_add_controller(GTK_WIDGET(self), controller);
}

} // namespace

static void guide_view_did_load(BaseViewController* base)
{
    auto* self = VM_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER(base);
    pageIndicatorSetNumberOfPages(self->pageControl, guidePageCount);
    // No page change is signalled for the page the guide opens on, so its dot is set by hand.
    guideScrollViewDidEndDecelerating(self);
}

static void safari_view_extension_guide_controller_dispose(GObject* object)
{
    gtk_widget_dispose_template(GTK_WIDGET(object), VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER);
    G_OBJECT_CLASS(safari_view_extension_guide_controller_parent_class)->dispose(object);
}

static void safari_view_extension_guide_controller_class_init(SafariViewExtensionGuideControllerClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = safari_view_extension_guide_controller_dispose;
    VM_BASE_VIEW_CONTROLLER_CLASS(klass)->view_did_load = guide_view_did_load;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widgetClass, "/org/velmora/Velmora/ui/SafariViewExtensionGuideController.ui");
    gtk_widget_class_bind_template_child(widgetClass, SafariViewExtensionGuideController, windowTitle);
    gtk_widget_class_bind_template_child(widgetClass, SafariViewExtensionGuideController, doneButton);
    gtk_widget_class_bind_template_child(widgetClass, SafariViewExtensionGuideController, collectionView);
    gtk_widget_class_bind_template_child(widgetClass, SafariViewExtensionGuideController, pageControl);
}

static void safari_view_extension_guide_controller_init(SafariViewExtensionGuideController* self)
{
    // The template names this type, and the builder can only create a type that is already
    // registered.
    g_type_ensure(VM_TYPE_PAGE_INDICATOR);
    gtk_widget_init_template(GTK_WIDGET(self));
    localizeTree(GTK_WIDGET(self));
    adw_window_title_set_title(self->windowTitle, velmora::localized("label_enable_guide_title").c_str());
    // Pictures run left to right in every language (the indicator mirrors).
    gtk_widget_set_direction(GTK_WIDGET(self->collectionView), GTK_TEXT_DIR_LTR);
    // The steps of the browser the user chose.
    velmora::BrowserSidesBlockerManager* sides = screenBrowserSides();
    // Without a manager the guide falls back to the steps for velmoraBrowse. The choice is read
    // once, so a guide already built keeps its steps.
    GuidedBrowser browser = sides ? sides->browserToGuide() : GuidedBrowser::velmoraBrowse;
    for (int item = 0; item < guidePageCount; ++item) {
        SafariViewExtensionGuideCell* cell = guideCellNew();
        guideCellConfigure(cell, item, browser);
        // Appended in index order, so page n holds the cell of index n; guideCell and showPage
        // count on that.
        adw_carousel_append(self->collectionView, GTK_WIDGET(cell));
    }
    pageIndicatorSetNumberOfPages(self->pageControl, guidePageCount);
    // The page number sent with the signal is ignored; the handler reads the position again, which
    // lets view_did_load share the same function.
    g_signal_connect_swapped(self->collectionView, "page-changed",
        G_CALLBACK(+[](SafariViewExtensionGuideController* guide) { guideScrollViewDidEndDecelerating(guide); }), self);
    // The dots follow the text direction; the pages do not.
    g_signal_connect_swapped(self->pageControl, "dot-activated", G_CALLBACK(+[](SafariViewExtensionGuideController* guide, int dot) {
        bool rightToLeft = gtk_widget_get_direction(GTK_WIDGET(guide)) == GTK_TEXT_DIR_RTL;
        // In right-to-left text dot 0 stands for the last page, guidePageCount - 1. It is the same
        // conversion that guideScrollViewDidEndDecelerating makes from page to dot, and the two
        // must stay alike.
        showPage(guide, rightToLeft ? guidePageCount - dot - 1 : dot);
    }), self);
    addPagingKeys(self);
    g_signal_connect_swapped(self->doneButton, "clicked",
        G_CALLBACK(+[](SafariViewExtensionGuideController* guide) { guideDoneButtonClick(guide); }), self);
}

namespace velmora::screens {

AdwCarousel* guideCollectionView(SafariViewExtensionGuideController* self)
{
    return self->collectionView;
}

PageIndicator* guidePageControl(SafariViewExtensionGuideController* self)
{
    return self->pageControl;
}

GtkButton* guideDoneButton(SafariViewExtensionGuideController* self)
{
    return self->doneButton;
}

const char* guideTitle(SafariViewExtensionGuideController* self)
{
    return adw_window_title_get_title(self->windowTitle);
}

SafariViewExtensionGuideCell* guideCell(SafariViewExtensionGuideController* self, int item)
{
    if (item < 0 || item >= static_cast<int>(adw_carousel_get_n_pages(self->collectionView)))
        return nullptr;
    // The cast holds because init appends nothing but guide cells; an item outside the range has
    // already given nullptr.
    return VM_SAFARI_VIEW_EXTENSION_GUIDE_CELL(adw_carousel_get_nth_page(self->collectionView, item));
}

void guideScrollViewDidEndDecelerating(SafariViewExtensionGuideController* self)
{
    // page = horizontal offset / page width; the carousel's position is that
    // offset in pages.
    double width = gtk_widget_get_width(GTK_WIDGET(self->collectionView));
    double offset = adw_carousel_get_position(self->collectionView) * width;
    // With a width of 360 and a position of 2 the offset is 720 and the page 2. Before the first
    // layout the width is 0, so the position is used directly and the division avoided.
    int page = width > 0 ? static_cast<int>(std::trunc(offset / width))
                         : static_cast<int>(std::trunc(adw_carousel_get_position(self->collectionView)));
    // Asks the guide for its direction, not the carousel, which init has fixed to left to right.
    // Page 0 then lights dot guidePageCount - 1.
    if (gtk_widget_get_direction(GTK_WIDGET(self)) == GTK_TEXT_DIR_RTL)
        page = guidePageCount - page - 1;
    pageIndicatorSetCurrentPage(self->pageControl, page);
}

void guideDoneButtonClick(SafariViewExtensionGuideController* self)
{
    dismissScreen(VM_BASE_VIEW_CONTROLLER(self));
}

} // namespace velmora::screens
