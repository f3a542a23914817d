// velmora-screenshots: renders the app's main screens (phone and desktop
// layouts, light and dark) into PNG files, for the README and for looking
// at the screens without a desktop. Uses in-memory settings and the
// shipped catalogues; nothing is downloaded.
//   velmora-screenshots OUTPUT_DIR            every screen, in the user's language
//   velmora-screenshots OUTPUT_DIR LANGUAGE   the main screens in LANGUAGE
//                                             (desktop-LANGUAGE.png, ...)

#include "Velmora/Catalogue/CatalogueStore.h"
#include "Velmora/Catalogue/CustomListStore.h"
#include "Velmora/Platform/AllowList.h"
#include "Velmora/Platform/AppServices.h"
#include "Velmora/Platform/AtomicFile.h"
#include "Velmora/Platform/ContentBlockerManager.h"
#include "Velmora/Platform/Keychain.h"
#include "Velmora/Platform/MainQueue.h"
#include "Velmora/Screens/AppActions.h"
#include "Velmora/Screens/CatalogueViewController.h"
#include "Velmora/Screens/CustomListsSection.h"
#include "Velmora/Screens/DeviceIdiom.h"
#include "Velmora/Screens/FeedbackMailer.h"
#include "Velmora/Screens/LaunchViewController.h"
#include "Velmora/Screens/NewSplitLeftViewController.h"
#include "Velmora/Screens/Presentation.h"
#include "Velmora/Screens/SafariViewController.h"
#include "Velmora/Screens/SafariViewExtensionGuideController.h"
#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Screens/ScreenServices.h"
#include "Velmora/Screens/SplitViewController.h"
#include "Velmora/Screens/TabBarViewController.h"
#include "Velmora/Screens/WindowLayer.h"
#include "Velmora/Updates/ListStatus.h"
#include "Velmora/Updates/UpdatePipeline.h"
#include "Velmora/Updates/UserRules.h"

#include <adwaita.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

using namespace velmora;
using namespace velmora::screens;

namespace {

// Runs the main queue for the given time, so layout, timers and drawing go on while the caller
// waits. The condition turns true at the deadline, and the limit handed over with it lies 200 ms
// later, so the deadline ends the wait: pump(300) stops at about 300 ms, with 500 ms as the limit.
void pump(int milliseconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    runMainQueueUntil([&] { return std::chrono::steady_clock::now() >= until; }, std::chrono::milliseconds(milliseconds + 200));
}

// Whether a snapshot of `widget` would hold anything to render.
bool drawsSomething(GtkWidget* widget)
{
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(widget), gtk_widget_get_height(widget));
    // A snapshot into which nothing was drawn gives a null node, which is the whole test; the size
    // and content of the drawing do not matter.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    bool drawn = node != nullptr;
    if (node)
        gsk_render_node_unref(node);
    g_object_unref(paintable);
    return drawn;
}

// Records what the widget draws now as a render node, turns that into a texture and writes it as
// PNG. The widget's window must be presented and laid out already, since the size and the renderer
// come from it. With nothing drawn there is no node: no file is written, FAILED is printed and the
// caller gets false.
bool save(GtkWidget* widget, const std::filesystem::path& file)
{
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    bool saved = false;
    if (node) {
        // The renderer belongs to the widget's window and is only borrowed; the node and the
        // texture are owned here and released below.
        GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
        // Fixes the picture to the widget's own area. Without bounds the renderer would take those
        // of the node, which change with whatever happens to be drawn.
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
        saved = gdk_texture_save_to_png(texture, file.c_str());
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", file.c_str());
    return saved;
}

// Opens a new window and takes it through the launch screen to the shell of the given layout.
// Callers cast the window's content to that shell, the split view for desktop and the tab bar for
// phone, and destroy the window themselves.
GtkWindow* openApp(DeviceIdiom idiom, int width, int height)
{
    // Set before any screen is made, so the launch screen and what follows it already find the
    // right layout.
    setCurrentIdiom(idiom);
    GtkWindow* window = GTK_WINDOW(adw_window_new());
    gtk_window_set_default_size(window, width, height);
    auto launch = instantiateScreen<LaunchViewController>("Main", VM_TYPE_LAUNCH_VIEW_CONTROLLER);
    setWindowContent(window, GTK_WIDGET(launch.get()));
    gtk_window_present(window);
    // The launch screen is replaced as the window's content once it is through; up to ten seconds
    // are given for that, then 400 ms for the new content to settle.
    runMainQueueUntil([&] { return !VM_IS_LAUNCH_VIEW_CONTROLLER(windowContent(window)); }, std::chrono::seconds(10));
    pump(400);
    return window;
}

// A tab of the phone shell.
bool saveTab(GtkWindow* phone, int tab, const std::filesystem::path& file)
{
    // The cast holds only for a window opened with the phone layout.
    auto* tabs = VM_TAB_BAR_VIEW_CONTROLLER(windowContent(phone));
    adw_view_stack_set_visible_child(tabBarStack(tabs), tabBarScreen(tabs, tab));
    pump(300);
    return save(GTK_WIDGET(phone), file);
}

// guide-<page>-<suffix>.png for each page (0-based) of the guide.
bool saveGuidePages(const std::filesystem::path& out, std::initializer_list<int> pages, const std::string& suffix)
{
    GtkWindow* window = GTK_WINDOW(adw_window_new());
    gtk_window_set_default_size(window, 400, 800);
    auto guide = instantiateScreen<SafariViewExtensionGuideController>("Safari", VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER);
    setWindowContent(window, GTK_WIDGET(guide.get()));
    gtk_window_present(window);
    pump(300);
    bool ok = true;
    for (int page : pages) {
        AdwCarousel* carousel = guideCollectionView(guide.get());
        // FALSE jumps to the page without an animation. The page index must exist in the carousel.
        adw_carousel_scroll_to(carousel, adw_carousel_get_nth_page(carousel, page), FALSE);
        pump(300);
        // Tells the guide by hand that scrolling has ended, after the jump had its 300 ms, so that
        // it can bring itself in line with the page before the picture is taken.
        guideScrollViewDidEndDecelerating(guide.get());
        pump(100);
        // File names count pages from 1: pages 0 and 4 with the suffix "dark" become
        // guide-1-dark.png and guide-5-dark.png.
        ok &= save(GTK_WIDGET(window), out / ("guide-" + std::to_string(page + 1) + "-" + suffix + ".png"));
    }
    gtk_window_destroy(window);
    return ok;
}

// Forces the style whatever the desktop prefers. It applies to the whole process and stays until
// the next call, so windows opened later have it too.
void setDark(bool dark)
{
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(),
        dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
    pump(100);
}

// The lists the catalogue ships switched on, as if downloaded a while ago
// (so the first start's install has nothing to do and the rows show their
// status): a text, a rules file and a rule count each.
void showListsInEffect(const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle)
{
    std::filesystem::create_directories(paths.files());
    std::filesystem::create_directories(paths.container());
    // Taken once, so that the ages of all lists count back from the same moment.
    const auto now = std::filesystem::file_time_type::clock::now();
    int n = 0;
    for (CatalogueKind kind : catalogueKinds) {
        for (const SafariRuleList& group : CatalogueStore(kind, userDefaults, bundle).effective()) {
            for (const SafariRuleItem& item : group.list) {
                if (!item.open || item.id == builtInListId)
                    continue;
                // Counts on across both catalogue kinds, so no two lists get the same age or rule
                // count.
                ++n;
                auto text = UpdatePipeline::textFile(paths, item.id);
                writeFileAtomically(text, "! Title: " + item.title + "\n");
                // The ages grow with the square of n: 50 minutes for the first list, 200 for the
                // second, 450 for the third.
                std::filesystem::last_write_time(text, now - std::chrono::minutes(50 * n * n));
                writeFileAtomically(UpdatePipeline::rulesFile(paths, item.id), "[]");
                // The count is stored apart from the rules, so it can be 22337 for the first list
                // and 35674 for the second while the rules file is an empty array.
                writeRuleCount(paths, item.id, 9000 + 13337 * n);
            }
        }
    }
}

} // namespace

// Sets up the environment, then GTK, then the services, and only then opens windows, since each
// step relies on the one before. A picture that fails does not stop the others; it only turns the
// exit status to 1. Wrong arguments give 2.
int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: velmora-screenshots OUTPUT_DIR [LANGUAGE]\n");
        return 2;
    }
    std::filesystem::path out = argv[1];
    std::string language = argc == 3 ? argv[2] : "";
    if (!language.empty()) {
        // gettext reads LANGUAGE once the locale is not plain C.
        g_setenv("LANGUAGE", language.c_str(), TRUE);
        // An unset, empty or "C" LANG is replaced, while one such as "de_DE.UTF-8" stays. This has
        // to happen before GTK starts, which is when the locale is set from the environment.
        if (const char* lang = g_getenv("LANG"); !lang || !*lang || g_str_equal(lang, "C"))
            g_setenv("LANG", "C.UTF-8", TRUE);
    }
    std::filesystem::create_directories(out);
    // GSettings picks its backend once per process, at first use, so this must come before GTK is
    // started. The user's stored settings are then neither read nor changed.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    // Unlike gtk_init, this returns when there is no display instead of ending the program, so the
    // message and the status are ours.
    if (!gtk_init_check()) {
        std::fprintf(stderr, "velmora-screenshots: no display\n");
        return 1;
    }
    adw_init();
    // Without animations a short pump is enough to reach the final state, and no picture catches a
    // transition halfway.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);

    auto folder = std::filesystem::temp_directory_path() / "velmora-screenshots";
    // The folder has a fixed name, so what an interrupted run left there would otherwise show up
    // in the pictures.
    std::filesystem::remove_all(folder);
    auto userDefaults = std::make_shared<MemoryUserDefaults>();
    auto blockers = std::make_shared<MemoryContentBlockerManager>();
    // The browser still has one blocker off (the enable row shows), and the
    // one-time alert was shown before.
    blockers->setState("com.vorlet.net.regional", false);
    userDefaults->setBool("kShowSafariCheckAlert", true);
    auto bundle = std::make_shared<GResourceBundle>();
    AppPaths paths = AppPaths::underFolder(folder);
    showListsInEffect(paths, *userDefaults, *bundle);
    // The settings object is the one showListsInEffect used; the later steps reach it, and the
    // same paths, through screenServices(). This must be in place before the first window opens.
    setScreenServices(std::make_shared<AppServices>(paths, userDefaults,
        std::make_shared<MemoryKeychain>(), std::make_shared<Downloader>(), blockers, bundle, "16.4"));
    registerScreens();

    bool ok = true;
    // With a language there are only three pictures, all light: for "de" they are desktop-de.png,
    // phone-settings-de.png and guide-1-de.png. This branch returns by itself and so removes the
    // temporary folder itself.
    if (!language.empty()) {
        setDark(false);
        GtkWindow* desktop = openApp(DeviceIdiom::desktop, 1100, 760);
        ok &= save(GTK_WIDGET(desktop), out / ("desktop-" + language + ".png"));
        gtk_window_destroy(desktop);
        GtkWindow* phone = openApp(DeviceIdiom::phone, 400, 800);
        ok &= saveTab(phone, 2, out / ("phone-settings-" + language + ".png"));
        gtk_window_destroy(phone);
        ok &= saveGuidePages(out, { 0 }, language);
        std::filesystem::remove_all(folder);
        return ok ? 0 : 1;
    }
    for (bool dark : { false, true }) {
        setDark(dark);
        const char* style = dark ? "dark" : "light";
        GtkWindow* desktop = openApp(DeviceIdiom::desktop, 1100, 760);
        ok &= save(GTK_WIDGET(desktop), out / (std::string("desktop-") + style + ".png"));
        if (!dark) {
            auto* split = VM_SPLIT_VIEW_CONTROLLER(windowContent(desktop));
            // Emitting the signal runs the button's own handlers, so the screen changes the way it
            // does for a click.
            g_signal_emit_by_name(menuButton(splitViewMenu(split), MenuAction::region), "clicked");
            pump(300);
            ok &= save(GTK_WIDGET(desktop), out / "desktop-regional-light.png");
        }
        // The privacy policy, shipped with the app.
        auto* pages = VM_SPLIT_VIEW_CONTROLLER(windowContent(desktop));
        g_signal_emit_by_name(menuButton(splitViewMenu(pages), MenuAction::privacy), "clicked");
        // A fixed wait for the page to load. The loop below adds up to 20 waits of 250 ms, so the
        // page has about 7.5 seconds in all before the picture is taken regardless.
        pump(2500);
        // The page is drawn by the web process: on a busy machine its first
        // frame may not be in the window yet, and the window draws nothing.
        for (int attempt = 0; attempt < 20 && !drawsSomething(GTK_WIDGET(desktop)); ++attempt)
            pump(250);
        ok &= save(GTK_WIDGET(desktop), out / (std::string("desktop-privacy-") + style + ".png"));
        if (!dark) {
            // Feedback without a mail program.
            GtkWindow* noMail = GTK_WINDOW(presentNoMailProgram(GTK_WIDGET(desktop)));
            pump(400);
            ok &= save(GTK_WIDGET(noMail), out / "no-mail-light.png");
            gtk_window_destroy(noMail);
        }
        gtk_window_destroy(desktop);

        GtkWindow* phone = openApp(DeviceIdiom::phone, 400, 800);
        ok &= save(GTK_WIDGET(phone), out / (std::string("phone-") + style + ".png"));
        ok &= saveTab(phone, 2, out / (std::string("phone-settings-") + style + ".png"));
        auto* tabs = VM_TAB_BAR_VIEW_CONTROLLER(windowContent(phone));
        auto* filters = VM_BASE_VIEW_CONTROLLER(tabBarScreen(tabs, 0));
        // saveTab left the settings tab in front; the message is shown on the first tab, which has
        // to be visible again for the picture.
        adw_view_stack_set_visible_child(tabBarStack(tabs), GTK_WIDGET(filters));
        pump(200);
        showSuccess(filters, "3 filter lists are up to date.", false, 30);
        pump(300);
        ok &= save(GTK_WIDGET(phone), out / (std::string("phone-message-") + style + ".png"));
        gtk_window_destroy(phone);

        ok &= saveGuidePages(out, { 0, 4 }, style);
    }
    // The loop ends in the dark style, and every picture from here on is a light one.
    setDark(false);
    // A narrow desktop window: the columns fold, the content has a way back.
    GtkWindow* folded = openApp(DeviceIdiom::desktop, 560, 720);
    ok &= save(GTK_WIDGET(folded), out / "desktop-folded-light.png");
    auto* foldedSplit = VM_SPLIT_VIEW_CONTROLLER(windowContent(folded));
    g_signal_emit_by_name(splitViewBackButton(foldedSplit), "clicked");
    pump(300);
    ok &= save(GTK_WIDGET(folded), out / "desktop-folded-menu-light.png");
    gtk_window_destroy(folded);
    // The end of the category screen: a list added by address, and the row
    // that adds another.
    {
        SafariRuleItem mine { 10000, "", "Shop cleaner", "https://lists.example.org/shops.txt", 0,
            "https://lists.example.org/shops.txt", "custom-10000", true };
        // Saved, with its text, rules and count, before the window below opens, so the category
        // screen already finds the list when it is built. The id 10000 ties the three files to the
        // entry.
        CustomListStore(screenServices().userDefaults()).save({ mine });
        writeFileAtomically(UpdatePipeline::textFile(screenServices().paths(), mine.id), "! Title: Shop cleaner\n");
        writeFileAtomically(UpdatePipeline::rulesFile(screenServices().paths(), mine.id), "[]");
        writeRuleCount(screenServices().paths(), mine.id, 412);
        GtkWindow* desktop = openApp(DeviceIdiom::desktop, 1100, 760);
        auto* split = VM_SPLIT_VIEW_CONTROLLER(windowContent(desktop));
        GtkWidget* table = catalogueTableView(VM_CATALOGUE_VIEW_CONTROLLER(splitViewSafariVC(split)));
        if (GtkWidget* scroller = gtk_widget_get_ancestor(table, GTK_TYPE_SCROLLED_WINDOW)) {
            GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
            // An adjustment clamps its value to the upper end less the page size, so asking for
            // the upper end lands on the last full page: with 2000 and a page of 700, at 1300.
            gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
        }
        pump(400);
        ok &= save(GTK_WIDGET(desktop), out / "custom-lists-light.png");
        GtkListBox* section = catalogueCustomLists(VM_CATALOGUE_VIEW_CONTROLLER(splitViewSafariVC(split)));
        g_signal_emit_by_name(customListsAddButton(section), "clicked");
        pump(400);
        // No dialog after the click counts as a failed picture, and the run goes on.
        if (AdwMessageDialog* dialog = customListsDialog(section)) {
            gtk_editable_set_text(customListsDialogAddress(dialog), "https://lists.example.org/recipes.txt");
            pump(200);
            ok &= save(GTK_WIDGET(dialog), out / "custom-list-add-light.png");
            // The dialog is closed without being confirmed; the typed address is only there for
            // the picture.
            gtk_window_destroy(GTK_WINDOW(dialog));
        } else {
            ok = false;
        }
        gtk_window_destroy(desktop);
    }
    // My rules (one rule that cannot be used) and the allowed sites, as
    // the desktop menu opens them.
    {
        // Both stores are filled before the window opens, so the two screens have content when the
        // menu brings them up.
        UserRules(screenServices()).save("! My own rules\n||ads.example.com^\nnews.example##.sponsored-box\n"
                                         "||tracker.example^$third-party\n||cdn.example^$no-such-option\n");
        AllowList(screenServices().userDefaults()).add({ "shop.example.com", "bank.example" });
        GtkWindow* desktop = openApp(DeviceIdiom::desktop, 1100, 760);
        auto* split = VM_SPLIT_VIEW_CONTROLLER(windowContent(desktop));
        for (auto [action, name] : { std::pair { MenuAction::userRules, "user-rules-light.png" },
                 std::pair { MenuAction::allowList, "allow-list-light.png" } }) {
            g_signal_emit_by_name(menuButton(splitViewMenu(split), action), "clicked");
            pump(400);
            GtkWindow* presented = nullptr;
            // The list of toplevels is ours to free but the windows in it are not.
            // g_list_delete_link frees the current link and returns the next, so the list is gone
            // when the loop ends, which is also why the loop must not break off early.
            for (GList* item = gtk_window_list_toplevels(); item; item = g_list_delete_link(item, item)) {
                // Tells the window that presents a screen from the main window, which is in the
                // same list.
                if (presentedScreenOf(GTK_WINDOW(item->data)))
                    presented = GTK_WINDOW(item->data);
            }
            if (presented) {
                ok &= save(GTK_WIDGET(presented), out / name);
                // Closed before the next turn, so that the search there finds the window of its
                // own action and not this one.
                gtk_window_destroy(presented);
            } else {
                ok = false;
            }
        }
        gtk_window_destroy(desktop);
    }
    // The keyboard shortcuts and the About window.
    GtkWindow* shortcuts = newShortcutsWindow();
    gtk_window_set_default_size(shortcuts, 760, 520);
    gtk_window_present(shortcuts);
    pump(400);
    ok &= save(GTK_WIDGET(shortcuts), out / "shortcuts-light.png");
    gtk_window_destroy(shortcuts);
    // Drops the reference held here, apart from the one GTK gives up when the window is destroyed.
    g_object_unref(shortcuts);
    GtkWindow* about = presentAboutWindow(nullptr);
    pump(400);
    ok &= save(GTK_WIDGET(about), out / "about-light.png");
    gtk_window_destroy(about);
    // Right to left: the layout mirrors.
    gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
    // Opened after the default direction was changed, so its widgets are built and laid out from
    // right to left from the start.
    GtkWindow* mirrored = openApp(DeviceIdiom::desktop, 1100, 760);
    ok &= save(GTK_WIDGET(mirrored), out / "desktop-rtl-light.png");
    gtk_window_destroy(mirrored);
    // The default direction holds for the whole process, so it is put back once the mirrored
    // window is gone.
    gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}
