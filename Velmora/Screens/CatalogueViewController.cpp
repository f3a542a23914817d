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

struct CatalogueState {
    explicit CatalogueState(CatalogueViewController* owner) : widgetScreen(owner) { }
    WidgetCatalogueScreen widgetScreen;
    std::shared_ptr<velmora::CatalogueController> controller;
    unsigned activeObserver = 0;
    std::vector<GtkListBox*> sections;       // owned by the table
    std::vector<GtkLabel*> headers;          // owned by the table
    GtkListBox* customLists = nullptr;       // owned by the table; category screen only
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

velmora::CatalogueKind kindOf(CatalogueViewController* self)
{
    return VM_CATALOGUE_VIEW_CONTROLLER_GET_CLASS(self)->kind;
}

void onRowActivated(GtkListBox* section, GtkListBoxRow* row, CatalogueViewController* self)
{
    int sectionIndex = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(section), "velmora-section"));
    int rowIndex = gtk_list_box_row_get_index(row);
    velmora::CatalogueController& controller = catalogueController(self);
    if (controller.opensGuideOnSelect(sectionIndex, rowIndex))
        privateOf(self)->state->widgetScreen.presentGuide(controller.guideIsFullScreen());
}

GtkWidget* makeRow(CatalogueViewController* self, int section, int row)
{
    velmora::CatalogueController& controller = catalogueController(self);
    if (controller.isEnableRow(section))
        return GTK_WIDGET(safariEnableBlockingCellNew());
    SafariTableViewCell* cell = safariTableViewCellNew();
    if (const velmora::SafariRuleItem* item = controller.item(section, row))
        safariTableViewCellSetRule(cell, *item);
    safariTableViewCellSetStatus(cell, controller.statusText(section, row));
    std::weak_ptr<velmora::CatalogueController> weak = privateOf(self)->state->controller;
    safariTableViewCellSetSwitchClick(cell, [weak, section, row] {
        if (auto strong = weak.lock())
            strong->toggleRule(section, row);
    });
    gtk_widget_set_size_request(GTK_WIDGET(cell), -1, static_cast<int>(controller.rowHeight(section)));
    return GTK_WIDGET(cell);
}

void rebuildTable(CatalogueViewController* self)
{
    auto* priv = privateOf(self);
    CatalogueState& state = *priv->state;
    while (GtkWidget* child = gtk_widget_get_first_child(priv->tableView))
        gtk_box_remove(GTK_BOX(priv->tableView), child);
    state.sections.clear();
    state.headers.clear();
    velmora::CatalogueController& controller = catalogueController(self);
    for (int section = 0; section < controller.numberOfSections(); ++section) {
        GtkWidget* header = gtk_label_new(controller.headerTitle(section).c_str());
        gtk_label_set_xalign(GTK_LABEL(header), 0);
        gtk_widget_set_valign(header, GTK_ALIGN_END);
        gtk_widget_set_size_request(header, -1, static_cast<int>(velmora::CatalogueController::headerHeight));
        gtk_widget_add_css_class(header, "section-header");
        gtk_box_append(GTK_BOX(priv->tableView), header);

        GtkWidget* list = gtk_list_box_new();
        gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
        gtk_widget_add_css_class(list, "boxed-list");
        g_object_set_data(G_OBJECT(list), "velmora-section", GINT_TO_POINTER(section));
        g_signal_connect(list, "row-activated", G_CALLBACK(onRowActivated), self);
        for (int row = 0; row < controller.numberOfRows(section); ++row)
            gtk_list_box_append(GTK_LIST_BOX(list), makeRow(self, section, row));
        gtk_box_append(GTK_BOX(priv->tableView), list);
        state.sections.push_back(GTK_LIST_BOX(list));
        state.headers.push_back(GTK_LABEL(header));
    }
    // The lists added by address close the category screen.
    state.customLists = nullptr;
    if (kindOf(self) == velmora::CatalogueKind::category)
        state.customLists = appendCustomListsSection(GTK_BOX(priv->tableView), VM_BASE_VIEW_CONTROLLER(self), [self] { rebuildTable(self); });
}

void configureViews(CatalogueViewController* self)
{
    auto* priv = privateOf(self);
    std::string title = velmora::localized(velmora::titleKey(kindOf(self)));
    adw_window_title_set_title(priv->windowTitle, title.c_str());
    gtk_label_set_text(priv->largeTitle, title.c_str());

    GtkWidget* refresh = gtk_button_new_from_icon_name("view-refresh-symbolic");
    std::string refreshName = velmora::localized("label_safari_refresh");
    gtk_widget_set_tooltip_text(refresh, refreshName.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(refresh), GTK_ACCESSIBLE_PROPERTY_LABEL, refreshName.c_str(), -1);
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
        gtk_overlay_add_overlay(GTK_OVERLAY(priv->navigationBar), refresh);
    } else {
        adw_header_bar_pack_end(priv->headerBar, refresh);
    }
}

} // namespace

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

void WidgetCatalogueScreen::reloadRow(int section, int row)
{
    GtkListBoxRow* widget = catalogueRow(m_owner, section, row);
    if (!widget || !VM_IS_SAFARI_TABLE_VIEW_CELL(widget))
        return;
    if (const velmora::SafariRuleItem* item = catalogueController(m_owner).item(section, row))
        safariTableViewCellSetRule(VM_SAFARI_TABLE_VIEW_CELL(widget), *item);
    listStatusChanged(section, row);
}

void WidgetCatalogueScreen::listStatusChanged(int section, int row)
{
    GtkListBoxRow* widget = catalogueRow(m_owner, section, row);
    if (widget && VM_IS_SAFARI_TABLE_VIEW_CELL(widget))
        safariTableViewCellSetStatus(VM_SAFARI_TABLE_VIEW_CELL(widget), catalogueController(m_owner).statusText(section, row));
}

void WidgetCatalogueScreen::reloadTable()
{
    rebuildTable(m_owner);
}

void WidgetCatalogueScreen::presentCheckAlert(std::function<void(bool openGuide)> viewGuideBlock)
{
    auto alert = instantiateScreen<SafariCheckAlertViewController>("Safari", VM_TYPE_SAFARI_CHECK_ALERT_VIEW_CONTROLLER);
    checkAlertSetViewGuideBlock(alert.get(), std::move(viewGuideBlock));
    CatalogueState& state = *privateOf(m_owner)->state;
    if (state.checkAlert)
        g_object_remove_weak_pointer(G_OBJECT(state.checkAlert), reinterpret_cast<gpointer*>(&state.checkAlert));
    state.checkAlert = alert.get();
    g_object_add_weak_pointer(G_OBJECT(state.checkAlert), reinterpret_cast<gpointer*>(&state.checkAlert));
    checkAlertPresent(alert.get(), GTK_WIDGET(m_owner));
}

void WidgetCatalogueScreen::presentGuide(bool fullScreen)
{
    auto guide = instantiateScreen<SafariViewExtensionGuideController>("Safari", VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER);
    GtkWindow* window = presentScreen(GTK_WIDGET(m_owner), VM_BASE_VIEW_CONTROLLER(guide.get()), fullScreen);
    CatalogueState& state = *privateOf(m_owner)->state;
    if (state.guideWindow)
        g_object_remove_weak_pointer(G_OBJECT(state.guideWindow), reinterpret_cast<gpointer*>(&state.guideWindow));
    state.guideWindow = window;
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&state.guideWindow));
}

static void catalogue_view_did_load(BaseViewController* base)
{
    auto* self = VM_CATALOGUE_VIEW_CONTROLLER(base);
    configureViews(self);
    velmora::CatalogueController& controller = catalogueController(self);
    controller.viewDidLoad();
    std::weak_ptr<velmora::CatalogueController> weak = privateOf(self)->state->controller;
    privateOf(self)->state->activeObserver = NotificationCenter::defaultCenter().addObserver(applicationDidBecomeActive,
        [weak](GVariant*) {
            if (auto strong = weak.lock())
                strong->applicationDidBecomeActive();
        });
}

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
        if (state->checkAlert) {
            g_object_remove_weak_pointer(G_OBJECT(state->checkAlert), reinterpret_cast<gpointer*>(&state->checkAlert));
            state->checkAlert = nullptr;
        }
        if (state->guideWindow) {
            g_object_remove_weak_pointer(G_OBJECT(state->guideWindow), reinterpret_cast<gpointer*>(&state->guideWindow));
            state->guideWindow = nullptr;
        }
        state->sections.clear();
        state->headers.clear();
        state->customLists = nullptr;
    }
    // The template belongs to this class, not to the final one, which
    // GTK 4.8's gtk_widget_dispose_template cannot find: the base class
    // unparents the template's widgets instead.
    G_OBJECT_CLASS(catalogue_view_controller_parent_class)->dispose(object);
}

static void catalogue_view_controller_finalize(GObject* object)
{
    delete privateOf(VM_CATALOGUE_VIEW_CONTROLLER(object))->state;
    G_OBJECT_CLASS(catalogue_view_controller_parent_class)->finalize(object);
}

static void catalogue_view_controller_class_init(CatalogueViewControllerClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = catalogue_view_controller_dispose;
    G_OBJECT_CLASS(klass)->finalize = catalogue_view_controller_finalize;
    VM_BASE_VIEW_CONTROLLER_CLASS(klass)->view_did_load = catalogue_view_did_load;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widgetClass, "/org/velmora/Velmora/ui/CatalogueViewController.ui");
    gtk_widget_class_bind_template_child_private(widgetClass, CatalogueViewController, navigationBar);
    gtk_widget_class_bind_template_child_private(widgetClass, CatalogueViewController, headerBar);
    gtk_widget_class_bind_template_child_private(widgetClass, CatalogueViewController, windowTitle);
    gtk_widget_class_bind_template_child_private(widgetClass, CatalogueViewController, largeTitle);
    gtk_widget_class_bind_template_child_private(widgetClass, CatalogueViewController, tableView);
}

static void catalogue_view_controller_init(CatalogueViewController* self)
{
    privateOf(self)->state = new CatalogueState(self);
    gtk_widget_init_template(GTK_WIDGET(self));
}

namespace velmora::screens {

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

int catalogueNumberOfSections(CatalogueViewController* self)
{
    return static_cast<int>(privateOf(self)->state->sections.size());
}

GtkListBox* catalogueSection(CatalogueViewController* self, int section)
{
    const auto& sections = privateOf(self)->state->sections;
    return section >= 0 && section < static_cast<int>(sections.size()) ? sections[section] : nullptr;
}

GtkLabel* catalogueSectionHeader(CatalogueViewController* self, int section)
{
    const auto& headers = privateOf(self)->state->headers;
    return section >= 0 && section < static_cast<int>(headers.size()) ? headers[section] : nullptr;
}

GtkListBoxRow* catalogueRow(CatalogueViewController* self, int section, int row)
{
    GtkListBox* list = catalogueSection(self, section);
    return list ? gtk_list_box_get_row_at_index(list, row) : nullptr;
}

GtkListBox* catalogueCustomLists(CatalogueViewController* self)
{
    return privateOf(self)->state->customLists;
}

GtkButton* catalogueRefreshButton(CatalogueViewController* self)
{
    return privateOf(self)->refreshButton;
}

GtkWidget* catalogueNavigationBar(CatalogueViewController* self)
{
    return privateOf(self)->navigationBar;
}

const char* catalogueTitle(CatalogueViewController* self)
{
    return adw_window_title_get_title(privateOf(self)->windowTitle);
}

SafariCheckAlertViewController* catalogueCheckAlert(CatalogueViewController* self)
{
    return privateOf(self)->state->checkAlert;
}

GtkWindow* catalogueGuideWindow(CatalogueViewController* self)
{
    return privateOf(self)->state->guideWindow;
}

} // namespace velmora::screens
