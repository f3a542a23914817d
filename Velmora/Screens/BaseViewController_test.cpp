/*
 * Checks the screen base class through a minimal subclass, then the screen factory and the widget
 * property helpers. The ScreenBase tests share one screen, which each test shows in a window when
 * it needs mapping or layout, and they read the overlays back from the widget tree rather than
 * from private fields. The later tests need no fixture: they build screens by interface file and
 * type, or plain GTK widgets, and release them by hand or by scope. Standard output is captured
 * where a screen is released, since finalizing one prints a line.
 */
#include "Velmora/Screens/BaseViewController.h"
#include "Velmora/Screens/WidgetProperties.h"
#include "Velmora/Screens/ProgressHud.h"
#include "Velmora/Screens/RegionViewController.h"
#include "Velmora/Screens/SafariViewController.h"
#include "Velmora/Screens/SafariCheckAlertViewController.h"
#include "Velmora/Screens/SafariViewExtensionGuideController.h"
#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Screens/ScreensTesting.h"
#include "Velmora/Screens/SettingsViewController.h"
#include "Velmora/Screens/CustomWebViewController.h"
#include "Velmora/Screens/NewSplitLeftViewController.h"
#include "Velmora/Screens/LaunchViewController.h"

// A bare screen: the base alone, with one label as its content.
G_BEGIN_DECLS
G_DECLARE_FINAL_TYPE(PlainTestScreen, plain_test_screen, VM, PLAIN_TEST_SCREEN, BaseViewController)
G_END_DECLS
struct _PlainTestScreen {
    BaseViewController parent_instance;
    // Counts the runs of view_did_load, so a test can tell a first showing from a repeated one.
    int loads;
};
G_DEFINE_TYPE(PlainTestScreen, plain_test_screen, VM_TYPE_BASE_VIEW_CONTROLLER)
static void plain_test_screen_class_init(PlainTestScreenClass* klass)
{
    // A lambda without captures converts to the plain function pointer that the class slot holds.
    VM_BASE_VIEW_CONTROLLER_CLASS(klass)->view_did_load = [](BaseViewController* base) { ++VM_PLAIN_TEST_SCREEN(base)->loads; };
}
static void plain_test_screen_init(PlainTestScreen* self)
{
    // The label needs no dispose of its own here, because the base class unparents the children a
    // subclass adds.
    GtkWidget* content = gtk_label_new("content");
    // The fixed size gives the screen a real area, so that picking a point near its corner has
    // something to hit.
    gtk_widget_set_size_request(content, 300, 300);
    gtk_widget_set_parent(content, GTK_WIDGET(self));
}

namespace velmora::screens {
namespace {

using namespace testing;

// Holds one reference to the screen for the length of a test, so the screen outlives the window it
// is shown in. TearDown destroys the windows first; the member's reference goes with the fixture.
class ScreenBase : public ::testing::Test {
protected:
    // A new widget has a floating reference. Sinking it makes the fixture an owner, and placing
    // the screen in a window then adds a second reference instead of taking this one.
    void SetUp() override { screen = ObjectRef<PlainTestScreen>::sink(VM_PLAIN_TEST_SCREEN(g_object_new(plain_test_screen_get_type(), nullptr))); }
    void TearDown() override { destroyAllWindows(); }
    BaseViewController* base() const { return VM_BASE_VIEW_CONTROLLER(screen.get()); }
    ObjectRef<PlainTestScreen> screen;
};

TEST_F(ScreenBase, ErrorReplacesBusyOverlayAtOnceAndHidesItselfAfterItsDelay)
{
    showInWindow(GTK_WIDGET(screen.get()));
    showLoading(base(), false);
    ProgressHud* busy = currentHud(base());
    ASSERT_NE(busy, nullptr);
    // A busy overlay is the kind that stays in hud, which is why currentHud can return it here and
    // returns null after the error below.
    EXPECT_TRUE(progressHudIsBusy(busy));
    EXPECT_EQ(progressHudsOn(GTK_WIDGET(screen.get())).size(), 1u);
    // Busy: a click anywhere on the screen lands on the overlay.
    auto picked = [&] { return gtk_widget_pick(GTK_WIDGET(screen.get()), 3, 3, GTK_PICK_DEFAULT); };
    // The pick may return the overlay or a widget inside it, so both count as landing on the
    // overlay.
    EXPECT_TRUE(gtk_widget_is_ancestor(picked(), GTK_WIDGET(busy)) || picked() == GTK_WIDGET(busy));

    // The delay is 0.2 seconds instead of the usual errorDelay of 1.0, to keep the test short. The
    // three seconds at the end are an upper limit, not the expected time.
    showError(base(), "It went wrong", false, 0.2);
    // The busy overlay is gone at once; the message is not kept in `hud`.
    EXPECT_EQ(currentHud(base()), nullptr);
    auto shown = progressHudsOn(GTK_WIDGET(screen.get()));
    // The count is taken without running the main loop in between, so it also shows that the busy
    // overlay was removed without an animation.
    ASSERT_EQ(shown.size(), 1u);
    // The old pointer is compared but not followed, since the busy overlay may have been freed by
    // now.
    EXPECT_NE(shown[0], busy);
    EXPECT_FALSE(progressHudIsBusy(shown[0]));
    EXPECT_EQ(progressHudText(shown[0]), "It went wrong");
    EXPECT_EQ(progressHudIconName(shown[0]), "hud_error");
    EXPECT_FALSE(gtk_widget_is_ancestor(picked(), GTK_WIDGET(shown[0])) || picked() == GTK_WIDGET(shown[0]))
        << "a message lets clicks through";

    EXPECT_TRUE(waitUntil([&] { return progressHudsOn(GTK_WIDGET(screen.get())).empty(); }, std::chrono::seconds(3)));
}

TEST_F(ScreenBase, SuccessAndMessagesShowTheirIconOrNoneAndTheWholeText)
{
    showInWindow(GTK_WIDGET(screen.get()));
    // 400 characters without a space, then a line break and 11 more: 412 in all. A text that is
    // shortened or cut at the first line fails the comparison.
    std::string longText(400, 'x');
    longText += "\nsecond line";
    struct Case {
        const char* name;
        std::function<void()> show;
        std::string icon;
        std::string text;
    };
    // The delay of five seconds keeps the overlay of each case on the screen until the count of
    // three at the end. An icon name that does not exist gives an empty icon name and leaves the
    // text as it was.
    std::vector<Case> cases {
        { "success", [&] { showSuccess(base(), "Done", false, 5); }, "hud_success", "Done" },
        { "missing icon", [&] { showMessage(base(), "No picture", false, 5, "no_such_icon"); }, "", "No picture" },
        { "long text", [&] { showError(base(), longText, false, 5); }, "hud_error", longText },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.show();
        auto shown = progressHudsOn(GTK_WIDGET(screen.get()));
        ASSERT_FALSE(shown.empty());
        // Overlays from the earlier cases are still on the screen, so the last one found is taken
        // as the one just shown.
        ProgressHud* hud = shown.back();
        EXPECT_EQ(progressHudIconName(hud), test.icon);
        EXPECT_EQ(progressHudText(hud), test.text);
        // Unlimited lines, centred.
        auto labels = findAll(GTK_WIDGET(hud), [](GtkWidget* widget) { return GTK_IS_LABEL(widget); });
        ASSERT_EQ(labels.size(), 1u);
        // In GTK a line count of -1 means no limit.
        EXPECT_EQ(gtk_label_get_lines(GTK_LABEL(labels[0])), -1);
        EXPECT_TRUE(gtk_label_get_wrap(GTK_LABEL(labels[0])));
        EXPECT_EQ(gtk_label_get_justify(GTK_LABEL(labels[0])), GTK_JUSTIFY_CENTER);
    }
    // Each new overlay replaced the one before only when it was in `hud`:
    // messages are not kept, so they stay until their own delay.
    EXPECT_EQ(progressHudsOn(GTK_WIDGET(screen.get())).size(), 3u);
}

TEST_F(ScreenBase, OnWindowPutsTheOverlayOnTheWindowLayerOnlyWhenThereIsOne)
{
    // Not in a window: on the screen itself.
    showLoading(base(), true);
    // The request for the window falls back to the screen, because hudContainer finds no window
    // layer while the screen is in no window.
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(currentHud(base()))), GTK_WIDGET(screen.get()));
    hideHud(base(), false);
    EXPECT_TRUE(progressHudsOn(GTK_WIDGET(screen.get())).empty());

    GtkWindow* window = showInWindow(GTK_WIDGET(screen.get()));
    showLoading(base(), true);
    GtkWidget* layer = GTK_WIDGET(windowLayerOf(GTK_WIDGET(screen.get())));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(currentHud(base()))), layer);
    // The old overlay lies on the window layer and the new one goes on the screen. hideHud works
    // from the stored pointer and not from a container, so the change of place leaves nothing
    // behind on the layer.
    showLoading(base(), false);
    EXPECT_TRUE(progressHudsOn(layer).empty()) << "the window's busy overlay was replaced";
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(currentHud(base()))), GTK_WIDGET(screen.get()));
    (void)window;
}

// The box takes the opposite of the app's style: light on dark and dark on light. A new overlay is
// shown in each pass, and showLoading removes the one from the pass before.
TEST_F(ScreenBase, BoxContrastsWithTheStyle)
{
    for (bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(),
            dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
        showLoading(base(), false);
        EXPECT_EQ(progressHudIsLightStyle(currentHud(base())), dark);
    }
    // The default style manager is shared by the whole process, so a forced scheme would carry
    // over into later tests.
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
}

TEST_F(ScreenBase, ViewLoadsOnceWhenFirstShown)
{
    EXPECT_EQ(screen->loads, 0);
    GtkWindow* window = showInWindow(GTK_WIDGET(screen.get()));
    EXPECT_EQ(screen->loads, 1);
    gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
    // Waiting until the screen is really unmapped makes the second showing a true second map. The
    // map handler then runs again, and the viewLoaded flag is what keeps the count at 1.
    EXPECT_TRUE(waitUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(screen.get())); }));
    gtk_widget_set_visible(GTK_WIDGET(window), TRUE);
    EXPECT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(screen.get())); })) << "shown again";
    EXPECT_EQ(screen->loads, 1);
}

// The inner scope drops the reference to the screen while output is being captured, so the line is
// written before the comparison. The prefix is spelled out instead of taken from
// releaseTracePrefix, so a change to that constant fails here. Exact equality also rules out any
// further output.
TEST(ReleaseTrace, EveryScreenWritesOneLineWithItsClassName)
{
    registerScreens();
    struct Case {
        const char* storyboard;
        GType type;
        const char* name;
    };
    const Case cases[] = {
        { "Main", VM_TYPE_SETTINGS_VIEW_CONTROLLER, "SettingsViewController" },
        { "Safari", VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER, "SafariViewExtensionGuideController" },
        { "Safari", VM_TYPE_SAFARI_CHECK_ALERT_VIEW_CONTROLLER, "SafariCheckAlertViewController" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ::testing::internal::CaptureStdout();
        {
            auto screen = instantiateScreen<GObject>(test.storyboard, test.type);
        }
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            std::string("‼️‼️‼️‼️==deinit==⚠️⚠️⚠️⚠️⚠️⚠️ ") + test.name + "\n");
    }
}

TEST(InstantiateScreen, BuildsEachScreenOfItsInterfaceFileByClassName)
{
    struct Case {
        const char* storyboard;
        GType type;
    };
    const Case cases[] = {
        { "Safari", VM_TYPE_SAFARI_VIEW_CONTROLLER },
        { "Safari", VM_TYPE_REGION_VIEW_CONTROLLER },
        { "Safari", VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER },
        { "Safari", VM_TYPE_SAFARI_CHECK_ALERT_VIEW_CONTROLLER },
        { "Main", VM_TYPE_SETTINGS_VIEW_CONTROLLER },
        { "Main", VM_TYPE_CUSTOM_WEB_VIEW_CONTROLLER },
        { "Main", VM_TYPE_NEW_SPLIT_LEFT_VIEW_CONTROLLER },
        { "Main", VM_TYPE_LAUNCH_VIEW_CONTROLLER },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(g_type_name(test.type));
        ScreenResult result = tryInstantiateScreen(test.storyboard, test.type);
        ASSERT_NE(result.screen, nullptr) << result.error;
        EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(result.screen, test.type));
        // The result carries an ordinary reference, so a plain unref is the right way to release
        // it.
        EXPECT_FALSE(g_object_is_floating(result.screen));
        ::testing::internal::CaptureStdout();
        // Finalizing the screen prints its trace line; the capture around this call keeps it out
        // of the test's own output.
        g_object_unref(result.screen);
        ::testing::internal::GetCapturedStdout();
    }
}

TEST(InstantiateScreen, WrongInterfaceFileOrUnknownNameIsReportedAndFatal)
{
    // The type exists but belongs to the "Safari" file, so asking "Main" for it gives no screen
    // and an error that names the class. The next case fails earlier, at the file name.
    ScreenResult elsewhere = tryInstantiateScreen("Main", VM_TYPE_SAFARI_VIEW_CONTROLLER);
    EXPECT_EQ(elsewhere.screen, nullptr);
    EXPECT_NE(elsewhere.error.find("SafariViewController"), std::string::npos) << elsewhere.error;

    ScreenResult noFile = tryInstantiateScreen("Storyboard", VM_TYPE_SAFARI_VIEW_CONTROLLER);
    EXPECT_EQ(noFile.screen, nullptr);
    EXPECT_EQ(noFile.error, "no interface file named \"Storyboard\"");

    // In this style GoogleTest starts the test program again for the death test instead of only
    // forking it, which matters in a process that may already run other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(instantiateScreen<GObject>("Main", VM_TYPE_REGION_VIEW_CONTROLLER), "RegionViewController");
}

TEST(WidgetProperties, BorderWidthClampsAndCornerRadiusDecidesClipping)
{
    // The box has no parent to own it, so the test sinks the floating reference and releases it at
    // the end.
    GtkWidget* box = g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    struct Case {
        double set;
        double expected;
    };
    // A negative width becomes 0, while 1.5 comes back unrounded.
    for (Case test : { Case { -2, 0 }, Case { 0, 0 }, Case { 1.5, 1.5 } }) {
        SCOPED_TRACE(test.set);
        setBorderWidth(box, test.set);
        EXPECT_EQ(borderWidth(box), test.expected);
    }
    setCornerRadius(box, 8);
    EXPECT_EQ(cornerRadius(box), 8);
    // A radius above 0 hides overflow so the content is cut at the rounded corners; going back to
    // 0 must also bring the visible overflow back.
    EXPECT_EQ(gtk_widget_get_overflow(box), GTK_OVERFLOW_HIDDEN);
    setCornerRadius(box, 0);
    EXPECT_EQ(gtk_widget_get_overflow(box), GTK_OVERFLOW_VISIBLE);
    GdkRGBA red { 1, 0, 0, 1 };
    setBorderColor(box, red);
    GdkRGBA read = borderColor(box);
    EXPECT_TRUE(gdk_rgba_equal(&read, &red));
    g_object_unref(box);
}

TEST(WidgetProperties, LocalizedTextsShowTheTextOrTheMissingKey)
{
    GtkWidget* label = g_object_ref_sink(gtk_label_new(nullptr));
    GtkWidget* button = g_object_ref_sink(gtk_button_new());
    GtkWidget* view = g_object_ref_sink(gtk_text_view_new());
    GtkWidget* entry = g_object_ref_sink(gtk_entry_new());
    // The same three steps hold for a label, a button and a text view: empty before any key is
    // set, the text for a known key, and the key itself for an unknown one. The entry is checked
    // apart because its key sets the placeholder.
    for (GtkWidget* widget : { label, button, view }) {
        SCOPED_TRACE(G_OBJECT_TYPE_NAME(widget));
        EXPECT_EQ(localizedStr(widget), "");
        setLocalizedStr(widget, "label_settings_feedback");
        EXPECT_EQ(localizedStr(widget), "Send feedback");
        setLocalizedStr(widget, "label_no_such_text");
        EXPECT_EQ(localizedStr(widget), "label_no_such_text");
    }
    EXPECT_EQ(localizedPlaceholder(entry), "");
    setLocalizedPlaceholder(entry, "label_settings_support");
    EXPECT_EQ(localizedPlaceholder(entry), "Contact us");
    for (GtkWidget* widget : { label, button, view, entry })
        g_object_unref(widget);
}

} // namespace
} // namespace velmora::screens
