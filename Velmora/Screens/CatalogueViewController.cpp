/*
 * Shows a catalogue of filter lists as a table of sections and connects it to a shared controller
 * that makes the decisions. User input (a row tap, a switch, the refresh button) goes to the
 * controller, which answers through a small screen adapter that redraws the table, shows progress
 * or opens dialogs. The table is built at the first reload; later reloads update the bound rows
 * and lay the groups out again when the model asks for it. Section numbers are shared by both
 * sides and shift by one while the enable section shows. Loading creates the controller, and
 * dispose releases it before the widgets go.
 */
#include "Velmora/Screens/CatalogueViewController.h"

#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/CustomListsSection.h"
#include "Velmora/Screens/DeviceIdiom.h"
#include "Velmora/Screens/NotificationCenter.h"
#include "Velmora/Screens/Presentation.h"
#include "Velmora/Screens/SafariCheckAlertViewController.h"
#include "Velmora/Screens/SafariEnableBlockingCell.h"
#include "Velmora/Screens/SafariTableViewCell.h"
#include "Velmora/Screens/SafariViewExtensionGuideController.h"
#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Screens/ScreenServices.h"
#include "Velmora/Updates/CatalogueModel.h"

#include <adwaita.h>

#include <vector>

namespace {

constexpr int phoneRefreshSize = 44;
constexpr int phoneRefreshEndInset = 6;
constexpr int phoneRefreshBottomInset = 4;

// The CatalogueScreen the controller talks to, drawn by the widget: it
// forwards each call to the CatalogueViewController it belongs to.
class WidgetCatalogueScreen final : public velmora::CatalogueScreen {
public:
    // The owner is a plain pointer with no reference taken: this object lives inside the owner's
    // state, which the owner deletes in its finalize, so it cannot outlast it.
    explicit WidgetCatalogueScreen(CatalogueViewController* owner) : m_owner(owner) { }

    void showLoading(bool onWindow) override;
    void hideHud(bool animated) override;
    void showError(const std::string& text, bool onWindow, double delay) override;
    void showSuccess(const std::string& text, bool onWindow, double delay) override;
    void reloadRow(int section, int row) override;
    void reloadTable() override;
    void listStatusChanged(int section, int row) override;
    void presentCheckAlert(std::function<void(bool openGuide)> viewGuideBlock) override;
    void presentGuide(bool fullScreen) override;

private:
    BaseViewController* base() const { return VM_BASE_VIEW_CONTROLLER(m_owner); }
    CatalogueViewController* m_owner;
};

// Kept on the heap because GObject hands out private data as zeroed memory and runs no C++
// constructors on it. Member order matters: members are destroyed last to first, so the
// controller's reference is given up before the widgetScreen it was created with.
struct CatalogueState {
    explicit CatalogueState(CatalogueViewController* owner) : widgetScreen(owner) { }
    WidgetCatalogueScreen widgetScreen;
    std::shared_ptr<velmora::CatalogueController> controller;
    // The rows are bound to it: a change to a list reaches its row only.
    velmora::CatalogueModel model;
    // Zero means that no observer is registered; dispose tests for it before removing.
    unsigned activeObserver = 0;
    // The table, made at the first reload: the enable section (shown while
    // a blocker is off), one section a group, then the custom lists. All
    // owned by the table.
    GtkWidget* enableHeader = nullptr;
    GtkListBox* enableList = nullptr;
    // Decides the numbering: when true, section 0 is the enable section and group g is section g +
    // 1; when false, group g is section g.
    bool enableShown = false;
    GtkBox* groupsBox = nullptr;
    // Entry g here and in groupHeaders belongs to group g, so the two vectors are filled and
    // cleared together.
    std::vector<GtkListBox*> groupLists;
    std::vector<GtkLabel*> groupHeaders;
    GtkListBox* customLists = nullptr;       // category screen only
    SafariCheckAlertViewController* checkAlert = nullptr; // weak
    GtkWindow* guideWindow = nullptr;        // weak
};

struct CatalogueViewControllerPrivate {
    GtkWidget* navigationBar;
    AdwHeaderBar* headerBar;
    AdwWindowTitle* windowTitle;
    GtkLabel* largeTitle;
    GtkWidget* tableView;
    GtkButton* refreshButton;
    // Made in init and deleted in finalize, so it is still there, mostly emptied, between dispose
    // and finalize.
    CatalogueState* state;
};

} // namespace

G_DEFINE_TYPE_WITH_PRIVATE(CatalogueViewController, catalogue_view_controller, VM_TYPE_BASE_VIEW_CONTROLLER)

using namespace velmora::screens;

namespace {

CatalogueViewControllerPrivate* privateOf(CatalogueViewController* self)
{
    return static_cast<CatalogueViewControllerPrivate*>(catalogue_view_controller_get_instance_private(self));
}

// The kind sits in the class structure, so it is fixed for a subclass and shared by its instances.
// It is not reliable during instance init, when GObject still points the instance at the base
// class.
velmora::CatalogueKind kindOf(CatalogueViewController* self)
{
    return VM_CATALOGUE_VIEW_CONTROLLER_GET_CLASS(self)->kind;
}

// A group's section knows its group; the table position follows from
// whether the enable section shows.
void onRowActivated(GtkListBox* list, GtkListBoxRow* row, CatalogueViewController* self)
{
    CatalogueState& state = *privateOf(self)->state;
    // The enable list carries no group number, so it has to be recognised by its pointer first.
    // For the list of group 2 this gives section 3 while the enable section shows and 2 while it
    // is hidden.
    int section = list == state.enableList ? 0
                                           : GPOINTER_TO_INT(g_object_get_data(G_OBJECT(list), "velmora-group")) + (state.enableShown ? 1 : 0);
    velmora::CatalogueController& controller = catalogueController(self);
    if (controller.opensGuideOnSelect(section, gtk_list_box_row_get_index(row)))
        state.widgetScreen.presentGuide(controller.guideIsFullScreen());
}

// Called by GTK for an item of a group's model when its list box needs a row. The second argument
// is the view controller that layOutGroups passed as user data.
GtkWidget* makeRow(gpointer item, gpointer screen)
{
    auto* self = VM_CATALOGUE_VIEW_CONTROLLER(screen);
    auto* listItem = VM_CATALOGUE_LIST_ITEM(item);
    SafariTableViewCell* cell = safariTableViewCellNew(listItem);
    // The list is found by its id when the switch is flipped: the table
    // position may have moved since the row was made.
    std::weak_ptr<velmora::CatalogueController> weak = privateOf(self)->state->controller;
    std::int64_t id = velmora::catalogueListItemRule(listItem).id;
    // The closure holds the controller weakly, so a row does not keep it alive, and a flip after
    // the controller is gone does nothing. A list that positionOf no longer finds is ignored too.
    safariTableViewCellSetSwitchClick(cell, [weak, id] {
        if (auto strong = weak.lock()) {
            if (auto position = strong->positionOf(id))
                strong->toggleRule(position->first, position->second);
        }
    });
    // A width of -1 leaves the width to the layout; the height is a minimum, so a taller cell can
    // still grow.
    gtk_widget_set_size_request(GTK_WIDGET(cell), -1, static_cast<int>(velmora::CatalogueController::listRowHeight));
    return GTK_WIDGET(cell);
}

GtkWidget* sectionHeader(const std::string& title)
{
    GtkWidget* header = gtk_label_new(title.c_str());
    gtk_label_set_xalign(GTK_LABEL(header), 0);
    gtk_widget_set_valign(header, GTK_ALIGN_END);
    gtk_widget_set_size_request(header, -1, static_cast<int>(velmora::CatalogueController::headerHeight));
    gtk_widget_add_css_class(header, "section-header");
    return header;
}

// Turning selection off does not stop activation: rows still emit row-activated, which
// onRowActivated handles for the enable list and the group lists alike.
GtkListBox* sectionList(CatalogueViewController* self)
{
    GtkWidget* list = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(list, "boxed-list");
    g_signal_connect(list, "row-activated", G_CALLBACK(onRowActivated), self);
    return GTK_LIST_BOX(list);
}

// The parts of the table that do not depend on the catalogue, once.
void makeTable(CatalogueViewController* self)
{
    // The append order is the order on screen: enable section, groups, custom lists. The groups
    // get a box of their own so that layOutGroups can empty and refill it without disturbing what
    // stands above and below.
    auto* priv = privateOf(self);
    CatalogueState& state = *priv->state;
    auto* table = GTK_BOX(priv->tableView);
    state.enableHeader = sectionHeader(velmora::localized("label_safari_title_enable"));
    state.enableList = sectionList(self);
    GtkWidget* enableRow = GTK_WIDGET(safariEnableBlockingCellNew());
    gtk_widget_set_size_request(enableRow, -1, static_cast<int>(velmora::CatalogueController::enableRowHeight));
    gtk_list_box_append(state.enableList, enableRow);
    // Both start hidden, matching enableShown being false, until reloadTable sets the three
    // together.
    gtk_widget_set_visible(state.enableHeader, FALSE);
    gtk_widget_set_visible(GTK_WIDGET(state.enableList), FALSE);
    gtk_box_append(table, state.enableHeader);
    gtk_box_append(table, GTK_WIDGET(state.enableList));
    state.groupsBox = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_box_append(table, GTK_WIDGET(state.groupsBox));
    // The lists added by address close the category screen.
    if (kindOf(self) == velmora::CatalogueKind::category)
        state.customLists = appendCustomListsSection(table, VM_BASE_VIEW_CONTROLLER(self));
}

// One header and one list box bound to the group's model, a group.
void layOutGroups(CatalogueViewController* self, const velmora::CatalogueController& controller)
{
    CatalogueState& state = *privateOf(self)->state;
    // Asks the controller and not state.enableShown, which reloadTable updates after this function
    // has run. With the enable section due to show, group 0 takes the title of section 1,
    // otherwise that of section 0.
    int firstGroupSection = controller.showEnableBlocking() ? 1 : 0;
    // Removing a child drops the box's reference to it, so the pointers kept in the two vectors
    // must be cleared before anything reads them again.
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(state.groupsBox)))
        gtk_box_remove(state.groupsBox, child);
    state.groupLists.clear();
    state.groupHeaders.clear();
    for (int group = 0; group < state.model.groupCount(); ++group) {
        GtkWidget* header = sectionHeader(controller.headerTitle(firstGroupSection + group));
        GtkListBox* list = sectionList(self);
        // The number is stored in the pointer itself, with nothing to free. Group 0 is stored as a
        // null pointer and reads back as 0.
        g_object_set_data(G_OBJECT(list), "velmora-group", GINT_TO_POINTER(group));
        // Binding creates the rows at once through makeRow and keeps them in step as items are
        // added or removed, so no rows are appended by hand.
        gtk_list_box_bind_model(list, state.model.group(group), makeRow, self, nullptr);
        gtk_box_append(state.groupsBox, header);
        gtk_box_append(state.groupsBox, GTK_WIDGET(list));
        state.groupLists.push_back(list);
        state.groupHeaders.push_back(GTK_LABEL(header));
    }
}

// What the controller's table reload comes to here: the rows take what
// changed from their items, the enable section shows or hides, and only a
// catalogue with other groups is laid out again.
void reloadTable(CatalogueViewController* self)
{
    CatalogueState& state = *privateOf(self)->state;
    // A null groupsBox doubles as the sign that the table has not been made yet.
    if (!state.groupsBox)
        makeTable(self);
    velmora::CatalogueController& controller = catalogueController(self);
    if (state.model.reload(controller))
        layOutGroups(self, controller);
    // This copy is what row activation and the section lookups count with, so it changes together
    // with the visibility of the two widgets; otherwise a section number would point at the wrong
    // list.
    state.enableShown = controller.showEnableBlocking();
    gtk_widget_set_visible(state.enableHeader, state.enableShown);
    gtk_widget_set_visible(GTK_WIDGET(state.enableList), state.enableShown);
    // Stays null on screens other than the category one, which have no such section.
    if (state.customLists)
        customListsReload(state.customLists);
}

// Runs once, from catalogue_view_did_load. The idiom is read here, so the button's place is
// settled for the life of the screen.
void configureViews(CatalogueViewController* self)
{
    auto* priv = privateOf(self);
    std::string title = velmora::localized(velmora::titleKey(kindOf(self)));
    // Both titles are set whichever one is shown: on phones the window title is hidden, yet
    // catalogueTitle still reads its text.
    adw_window_title_set_title(priv->windowTitle, title.c_str());
    gtk_label_set_text(priv->largeTitle, title.c_str());

    GtkWidget* refresh = gtk_button_new_from_icon_name("view-refresh-symbolic");
    std::string refreshName = velmora::localized("label_safari_refresh");
    // The button has an icon and no text, so the tooltip and the accessible label are what give it
    // a name. The -1 ends the property list.
    gtk_widget_set_tooltip_text(refresh, refreshName.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(refresh), GTK_ACCESSIBLE_PROPERTY_LABEL, refreshName.c_str(), -1);
    // The swapped connection passes self as the first argument, which the lambda takes as its
    // screen. The plus sign turns the lambda into a plain function pointer, which G_CALLBACK can
    // cast.
    g_signal_connect_swapped(refresh, "clicked", G_CALLBACK(+[](CatalogueViewController* screen) {
        catalogueController(screen).refreshClick();
    }), self);
    priv->refreshButton = GTK_BUTTON(refresh);
    if (currentIdiom() == DeviceIdiom::phone) {
        // Phones: a large title under the bar and the button pinned to the
        // bar's bottom end, where the large title leaves room.
        gtk_widget_set_visible(GTK_WIDGET(priv->largeTitle), TRUE);
        gtk_widget_set_visible(GTK_WIDGET(priv->windowTitle), FALSE);
        gtk_widget_set_halign(refresh, GTK_ALIGN_END);
        gtk_widget_set_valign(refresh, GTK_ALIGN_END);
        gtk_widget_set_margin_end(refresh, phoneRefreshEndInset);
        gtk_widget_set_margin_bottom(refresh, phoneRefreshBottomInset);
        gtk_widget_set_size_request(refresh, phoneRefreshSize, phoneRefreshSize);
        gtk_widget_add_css_class(refresh, "flat");
        gtk_widget_add_css_class(refresh, "phone-refresh");
        // As an overlay child the button floats above the bar and does not add to its size, so the
        // margins alone set its distance from the corner: 6 from the end and 4 from the bottom.
        gtk_overlay_add_overlay(GTK_OVERLAY(priv->navigationBar), refresh);
    } else {
        adw_header_bar_pack_end(priv->headerBar, refresh);
    }
}

} // namespace

// The full names here and below are needed: inside these methods the short name would find the
// member itself and hide the free function.
void WidgetCatalogueScreen::showLoading(bool onWindow) { velmora::screens::showLoading(base(), onWindow); }
void WidgetCatalogueScreen::hideHud(bool animated) { velmora::screens::hideHud(base(), animated); }
void WidgetCatalogueScreen::showError(const std::string& text, bool onWindow, double delay)
{
    velmora::screens::showError(base(), text, onWindow, delay);
}
void WidgetCatalogueScreen::showSuccess(const std::string& text, bool onWindow, double delay)
{
    velmora::screens::showSuccess(base(), text, onWindow, delay);
}

// Goes through the model and leaves the table alone: the item takes the change and its bound row
// follows. The section is counted as the controller counts it, which is why the controller is
// passed along.
void WidgetCatalogueScreen::reloadRow(int section, int row)
{
    privateOf(m_owner)->state->model.reloadRow(catalogueController(m_owner), section, row);
}

void WidgetCatalogueScreen::listStatusChanged(int section, int row)
{
    privateOf(m_owner)->state->model.statusChanged(catalogueController(m_owner), section, row);
}

void WidgetCatalogueScreen::reloadTable()
{
    ::reloadTable(m_owner);
}

// Replaces the remembered alert with the new one. The guide block is set before presenting, so it
// is in place by the time the user can answer.
void WidgetCatalogueScreen::presentCheckAlert(std::function<void(bool openGuide)> viewGuideBlock)
{
    auto alert = instantiateScreen<SafariCheckAlertViewController>("Safari", VM_TYPE_SAFARI_CHECK_ALERT_VIEW_CONTROLLER);
    checkAlertSetViewGuideBlock(alert.get(), std::move(viewGuideBlock));
    CatalogueState& state = *privateOf(m_owner)->state;
    // The earlier alert must let go of this field first. Otherwise its end would set the field to
    // null while it already pointed at the new alert.
    if (state.checkAlert)
        g_object_remove_weak_pointer(G_OBJECT(state.checkAlert), reinterpret_cast<gpointer*>(&state.checkAlert));
    state.checkAlert = alert.get();
    // GObject sets the field to null when the alert is disposed of, so catalogueCheckAlert does
    // not return a dead object.
    g_object_add_weak_pointer(G_OBJECT(state.checkAlert), reinterpret_cast<gpointer*>(&state.checkAlert));
    checkAlertPresent(alert.get(), GTK_WIDGET(m_owner));
}

// Reached both from the controller and from onRowActivated. The window that presentScreen returns
// is tracked weakly, in the same way as the alert.
void WidgetCatalogueScreen::presentGuide(bool fullScreen)
{
    auto guide = instantiateScreen<SafariViewExtensionGuideController>("Safari", VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER);
    GtkWindow* window = presentScreen(GTK_WIDGET(m_owner), VM_BASE_VIEW_CONTROLLER(guide.get()), fullScreen);
    CatalogueState& state = *privateOf(m_owner)->state;
    // An older window may still be open; without this its closing would clear the field that now
    // belongs to the new one.
    if (state.guideWindow)
        g_object_remove_weak_pointer(G_OBJECT(state.guideWindow), reinterpret_cast<gpointer*>(&state.guideWindow));
    state.guideWindow = window;
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&state.guideWindow));
}

// The title and the button are set up first, so they are in place when viewDidLoad lets the
// controller call back into the screen. The first catalogueController call on a screen creates the
// controller.
static void catalogue_view_did_load(BaseViewController* base)
{
    auto* self = VM_CATALOGUE_VIEW_CONTROLLER(base);
    configureViews(self);
    velmora::CatalogueController& controller = catalogueController(self);
    controller.viewDidLoad();
    std::weak_ptr<velmora::CatalogueController> weak = privateOf(self)->state->controller;
    // The notification centre outlives this screen, so its closure holds the controller weakly,
    // and the number it returns is kept for dispose to unregister.
    privateOf(self)->state->activeObserver = NotificationCenter::defaultCenter().addObserver(applicationDidBecomeActive,
        [weak](GVariant*) {
            if (auto strong = weak.lock())
                strong->applicationDidBecomeActive();
        });
}

// GObject may run dispose more than once, so each step either tests its field or can be repeated
// without effect. The state itself stays until finalize, since methods may still be called in
// between.
static void catalogue_view_controller_dispose(GObject* object)
{
    auto* priv = privateOf(VM_CATALOGUE_VIEW_CONTROLLER(object));
    if (CatalogueState* state = priv->state) {
        if (state->activeObserver) {
            NotificationCenter::defaultCenter().removeObserver(state->activeObserver);
            state->activeObserver = 0;
        }
        // Pending completions hold the controller weakly: from here on they
        // show and store nothing.
        state->controller.reset();
        // The weak pointer is registered with an address inside the state. An alert that outlives
        // this screen would otherwise write null into memory that finalize has freed.
        if (state->checkAlert) {
            g_object_remove_weak_pointer(G_OBJECT(state->checkAlert), reinterpret_cast<gpointer*>(&state->checkAlert));
            state->checkAlert = nullptr;
        }
        if (state->guideWindow) {
            g_object_remove_weak_pointer(G_OBJECT(state->guideWindow), reinterpret_cast<gpointer*>(&state->guideWindow));
            state->guideWindow = nullptr;
        }
        // These widgets belong to the table, which the base class takes apart next. The pointers
        // are dropped first so that lookups made during the teardown do not reach destroyed
        // widgets.
        state->groupLists.clear();
        state->groupHeaders.clear();
        state->enableList = nullptr;
        state->enableHeader = nullptr;
        state->groupsBox = nullptr;
        state->customLists = nullptr;
    }
    // The template belongs to this class, not to the final one, which
    // GTK 4.8's gtk_widget_dispose_template cannot find: the base class
    // unparents the template's widgets instead.
    G_OBJECT_CLASS(catalogue_view_controller_parent_class)->dispose(object);
}

static void catalogue_view_controller_finalize(GObject* object)
{
    // The state goes here and not in dispose, because the screen adapter and the model must last
    // until the final reference to the view controller is dropped.
    delete privateOf(VM_CATALOGUE_VIEW_CONTROLLER(object))->state;
    G_OBJECT_CLASS(catalogue_view_controller_parent_class)->finalize(object);
}

static void catalogue_view_controller_class_init(CatalogueViewControllerClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = catalogue_view_controller_dispose;
    G_OBJECT_CLASS(klass)->finalize = catalogue_view_controller_finalize;
    VM_BASE_VIEW_CONTROLLER_CLASS(klass)->view_did_load = catalogue_view_did_load;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    // The names bound below must match both a field of the private structure and an id in the
    // resource. The fields are filled by gtk_widget_init_template, so they are null before it. The
    // kind is not set here; it is left to the subclasses.
    gtk_widget_class_set_template_from_resource(widgetClass, "/org/velmora/Velmora/ui/CatalogueViewController.ui");
    gtk_widget_class_bind_template_child_private(widgetClass, CatalogueViewController, navigationBar);
    gtk_widget_class_bind_template_child_private(widgetClass, CatalogueViewController, headerBar);
    gtk_widget_class_bind_template_child_private(widgetClass, CatalogueViewController, windowTitle);
    gtk_widget_class_bind_template_child_private(widgetClass, CatalogueViewController, largeTitle);
    gtk_widget_class_bind_template_child_private(widgetClass, CatalogueViewController, tableView);
}

static void catalogue_view_controller_init(CatalogueViewController* self)
{
    // The state comes before the template so that it exists when the first child widget is built.
    // The controller is not made here, since it needs the final class's kind, which is not yet
    // visible during init.
    privateOf(self)->state = new CatalogueState(self);
    gtk_widget_init_template(GTK_WIDGET(self));
}

namespace velmora::screens {

// Creates the controller on first use and returns the same one until dispose resets it. The
// controller works with the adapter inside this state, so the reference should not be kept beyond
// the life of the screen.
CatalogueController& catalogueController(CatalogueViewController* self)
{
    CatalogueState& state = *privateOf(self)->state;
    if (!state.controller)
        state.controller = CatalogueController::create(kindOf(self), screenServices(), state.widgetScreen);
    return *state.controller;
}

GtkWidget* catalogueTableView(CatalogueViewController* self)
{
    return privateOf(self)->tableView;
}

// Counts the sections that share the controller's numbering; the custom lists are left out. Three
// groups give 4 while the enable section shows and 3 while it is hidden. Before the first reload
// the result is 0.
int catalogueNumberOfSections(CatalogueViewController* self)
{
    const CatalogueState& state = *privateOf(self)->state;
    return static_cast<int>(state.groupLists.size()) + (state.enableShown ? 1 : 0);
}

// Turns a section number back into a list box, the reverse of the sum in onRowActivated. With
// three groups and the enable section showing, section 3 is group 2 and section 4 gives null; a
// negative section gives null as well.
GtkListBox* catalogueSection(CatalogueViewController* self, int section)
{
    const CatalogueState& state = *privateOf(self)->state;
    if (state.enableShown && section == 0)
        return state.enableList;
    int group = section - (state.enableShown ? 1 : 0);
    return group >= 0 && group < static_cast<int>(state.groupLists.size()) ? state.groupLists[group] : nullptr;
}

// Uses the same numbering and range checks as catalogueSection, so a header and its list are found
// under one section number.
GtkLabel* catalogueSectionHeader(CatalogueViewController* self, int section)
{
    const CatalogueState& state = *privateOf(self)->state;
    if (state.enableShown && section == 0)
        return GTK_LABEL(state.enableHeader);
    int group = section - (state.enableShown ? 1 : 0);
    return group >= 0 && group < static_cast<int>(state.groupHeaders.size()) ? state.groupHeaders[group] : nullptr;
}

// Null for an unknown section, and also for a row index outside the list, where GTK itself returns
// null.
GtkListBoxRow* catalogueRow(CatalogueViewController* self, int section, int row)
{
    GtkListBox* list = catalogueSection(self, section);
    return list ? gtk_list_box_get_row_at_index(list, row) : nullptr;
}

// Null on screens of another kind, before the first reload and after dispose.
GtkListBox* catalogueCustomLists(CatalogueViewController* self)
{
    return privateOf(self)->state->customLists;
}

// Null until configureViews has run.
GtkButton* catalogueRefreshButton(CatalogueViewController* self)
{
    return privateOf(self)->refreshButton;
}

GtkWidget* catalogueNavigationBar(CatalogueViewController* self)
{
    return privateOf(self)->navigationBar;
}

// The text belongs to the title widget, so copy it if it must outlast the next title change.
const char* catalogueTitle(CatalogueViewController* self)
{
    return adw_window_title_get_title(privateOf(self)->windowTitle);
}

// Null when no alert has been presented or the last one is gone; no reference is passed to the
// caller.
SafariCheckAlertViewController* catalogueCheckAlert(CatalogueViewController* self)
{
    return privateOf(self)->state->checkAlert;
}

// Follows the latest guide window and turns null once that window is destroyed.
GtkWindow* catalogueGuideWindow(CatalogueViewController* self)
{
    return privateOf(self)->state->guideWindow;
}

} // namespace velmora::screens
