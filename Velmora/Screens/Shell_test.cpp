/*
 * Builds the app's screens in windows on a test display, presses their buttons and checks what the
 * widgets then show. Shell gives each test a small catalogue and the desktop idiom, and clears all
 * windows afterwards; WebPage adds one web page screen whose loads go to shipped resources or a
 * local server. A test usually makes a screen with instantiateScreen, puts it in a window with
 * showInWindow, then looks for presented windows, overlays or the addresses a UriRecorder caught.
 * Loading, layout and closing can finish on later turns of the main loop, so such results are
 * polled with waitUntil and not read at once.
 */
#include "Velmora/Screens/CustomWebViewController.h"
#include "Velmora/Screens/DeviceIdiom.h"
#include "Velmora/Screens/FeedbackMailer.h"
#include "Velmora/Screens/LaunchViewController.h"
#include "Velmora/Screens/NewSplitLeftViewController.h"
#include "Velmora/Screens/NotificationCenter.h"
#include "Velmora/Screens/PageIndicator.h"
#include "Velmora/Screens/Presentation.h"
#include "Velmora/Screens/ProgressHud.h"
#include "Velmora/Screens/RegionViewController.h"
#include "Velmora/Screens/SafariViewController.h"
#include "Velmora/Screens/SafariViewExtensionGuideController.h"
#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Screens/ScreensTesting.h"
#include "Velmora/Screens/SettingsViewController.h"
#include "Velmora/Screens/SplitViewController.h"
#include "Velmora/Screens/TabBarViewController.h"
#include "Velmora/Support/AppSettings.h"

#include <re2/re2.h>
#include <set>

namespace velmora::screens {
namespace {

using namespace testing;

// Without a mail program: a dialog over the screen's window says so, names
// the address and copies it when asked.
void expectNoMailProgramDialogCopiesTheAddress(GtkWindow* shown)
{
    // A fatal assertion in a helper ends only the helper and not the test that called it, so both
    // callers make this the last step of their block.
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(ADW_IS_MESSAGE_DIALOG(shown));
    auto* dialog = ADW_MESSAGE_DIALOG(shown);
    EXPECT_STREQ(adw_message_dialog_get_heading(dialog), "No mail program is set up");
    EXPECT_NE(std::string(adw_message_dialog_get_body(dialog)).find("support@velmora.org"), std::string::npos);
    EXPECT_NE(gtk_window_get_transient_for(shown), nullptr);
    // Emits the response as a click on its button would, so the copying can be checked without
    // searching the dialog for the button. The dialog is needed once more to reach the clipboard,
    // and is destroyed after that.
    adw_message_dialog_response(dialog, copyAddressResponse);
    EXPECT_EQ(clipboardText(GTK_WIDGET(dialog)), "support@velmora.org");
    gtk_window_destroy(shown);
}

// Not an empty list: one group holding a single entry whose count is 0. SetUp passes it for both
// arguments of install.
const std::string emptyCatalogue = "[{\"title\":\"general\",\"list\":[{\"id\":1,\"icon\":\"\",\"title\":\"One\",\"description\":\"d\",\"count\":0,\"name\":\"n\"}]}]";

// Base fixture of the screen tests. The test framework builds a new object for each test, so every
// test gets its own world, while settings held by the process have to be put back by hand.
class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The idiom belongs to the process and not to a screen, so it is set before each test;
        // otherwise a test that chose the phone could change the next one's outcome.
        setCurrentIdiom(DeviceIdiom::desktop);
        world.install(emptyCatalogue, emptyCatalogue);
    }
    void TearDown() override
    {
        // Runs while `world` still exists, so the screens go before the server and catalogue they
        // may be using. The default direction is global to GTK, and a right-to-left case that
        // stops early would otherwise leave it mirrored for later tests.
        destroyAllWindows();
        gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
    }
    // The window a screen presented (the newest besides `window`).
    GtkWindow* presentedWindow(GtkWindow* window)
    {
        // Null means no other window is open, which the tests also use to see that a presented
        // screen has closed. With several open only the last is returned, so tests close one
        // presented window before they open the next.
        auto windows = toplevelsExcept(window);
        return windows.empty() ? nullptr : windows.back();
    }
    ScreenWorld world;
};

// --- The enabling guide ---

TEST_F(Shell, GuideHasSevenPagesOfPictureNumberAndText)
{
    // The returned reference is held for the whole test, so the screen can still be questioned
    // whatever its window does.
    auto guide = instantiateScreen<SafariViewExtensionGuideController>("Safari", VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER);
    showInWindow(GTK_WIDGET(guide.get()), 420, 760);
    EXPECT_STREQ(guideTitle(guide.get()), "Turn on blocking");
    EXPECT_EQ(adw_carousel_get_n_pages(guideCollectionView(guide.get())), 7u);
    EXPECT_EQ(pageIndicatorNumberOfPages(guidePageControl(guide.get())), 7);
    // Items run from 0 to 6, so 7 is the first one past the end and must give null, not a cell.
    EXPECT_EQ(guideCell(guide.get(), 7), nullptr);
    for (int item = 0; item < 7; ++item) {
        SCOPED_TRACE(item);
        SafariViewExtensionGuideCell* cell = guideCell(guide.get(), item);
        ASSERT_NE(cell, nullptr);
        // Items count from 0 and the printed steps from 1: item 0 shows "1" with picture
        // safari_enable_guide_1, item 6 shows "7" with safari_enable_guide_7.
        std::string number = std::to_string(item + 1);
        EXPECT_EQ(guideCellIndex(cell), item);
        EXPECT_EQ(std::string(guideCellPictureName(cell)), "safari_enable_guide_" + number);
        EXPECT_EQ(gtk_label_get_text(guideCellSubscriptLabel(cell)), number);
        std::string text = gtk_label_get_text(guideCellTitleLabel(cell));
        // Text keys have names like label_navigation_back, so a label starting this way would be
        // showing its key in place of its text.
        EXPECT_FALSE(text.starts_with("label_")) << text;
        EXPECT_NE(gtk_picture_get_paintable(guideCellImageView(cell)), nullptr) << "the drawing is shipped";
        // No tall top safe area on this platform: 320 x 400.
        int width = 0, height = 0;
        // Reads the size the picture asks for, not the one it was given, so the result does not
        // depend on the window or on a finished layout.
        gtk_widget_get_size_request(GTK_WIDGET(guideCellImageView(cell)), &width, &height);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 400);
    }
    EXPECT_STREQ(gtk_label_get_text(guideCellTitleLabel(guideCell(guide.get(), 6))), "Reload the page. The ads are gone!");
}

// The indicator has to mirror with the text: the page an item shows stays the same, but the dot
// standing for it is counted from the other end.
TEST_F(Shell, GuideIndicatorFollowsTheTextDirection)
{
    struct Case {
        GtkTextDirection direction;
        int item;
        int dot;
    };
    // Left to right the dot equals the item. Right to left it is 6 minus the item, so item 0
    // lights dot 6, item 2 lights dot 4 and item 6 lights dot 0.
    const Case cases[] = {
        { GTK_TEXT_DIR_LTR, 0, 0 },
        { GTK_TEXT_DIR_LTR, 2, 2 },
        { GTK_TEXT_DIR_RTL, 0, 6 },
        { GTK_TEXT_DIR_RTL, 2, 4 },
        { GTK_TEXT_DIR_RTL, 6, 0 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.direction == GTK_TEXT_DIR_RTL ? "rtl " : "ltr ") + std::to_string(test.item));
        // Set before the screen is built, so that whatever it reads of the direction while loading
        // already belongs to this case.
        gtk_widget_set_default_direction(test.direction);
        auto guide = instantiateScreen<SafariViewExtensionGuideController>("Safari", VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER);
        showInWindow(GTK_WIDGET(guide.get()), 420, 760);
        AdwCarousel* carousel = guideCollectionView(guide.get());
        // FALSE jumps without an animation, but the position may still need a turn of the main
        // loop to arrive. It is a fraction between pages and a whole number on one, so the exact
        // comparison below holds only once the carousel rests on the item.
        adw_carousel_scroll_to(carousel, adw_carousel_get_nth_page(carousel, test.item), FALSE);
        ASSERT_TRUE(waitUntil([&] { return adw_carousel_get_position(carousel) == test.item; }));
        // Runs the end-of-scroll handler by hand, so the dot is checked right after it and needs
        // no real swipe.
        guideScrollViewDidEndDecelerating(guide.get());
        EXPECT_EQ(pageIndicatorCurrentPage(guidePageControl(guide.get())), test.dot);
        // Right to left, the dots run the other way: dot 0 is on the right.
        graphene_rect_t first, last;
        PageIndicator* dots = guidePageControl(guide.get());
        // Fatal because the two rectangles start out unset and are filled only when the call
        // succeeds.
        ASSERT_TRUE(gtk_widget_compute_bounds(pageIndicatorDot(dots, 0), GTK_WIDGET(dots), &first));
        ASSERT_TRUE(gtk_widget_compute_bounds(pageIndicatorDot(dots, 6), GTK_WIDGET(dots), &last));
        // Horizontal positions grow to the right in both directions. Left to right, dot 0 has the
        // smaller one and both sides are false; right to left it has the larger one and both are
        // true.
        EXPECT_EQ(first.origin.x > last.origin.x, test.direction == GTK_TEXT_DIR_RTL);
        destroyAllWindows();
    }
}

TEST_F(Shell, GuideDoneClosesThePresentedGuide)
{
    GtkWidget* anchor = gtk_label_new("anchor");
    GtkWindow* window = showInWindow(anchor);
    auto guide = instantiateScreen<SafariViewExtensionGuideController>("Safari", VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER);
    // The anchor is only a widget inside the first window; it tells the presentation which window
    // to belong to, which the transient check below confirms.
    GtkWindow* presented = presentScreen(anchor, VM_BASE_VIEW_CONTROLLER(guide.get()), false);
    ASSERT_TRUE(viewLoaded(guide.get()));
    EXPECT_EQ(presentedWindow(window), presented);
    EXPECT_EQ(gtk_window_get_transient_for(presented), window);
    press(guideDoneButton(guide.get()));
    // The window may close on a later turn of the main loop, so its absence is awaited instead of
    // being checked straight after the press.
    EXPECT_TRUE(waitUntil([&] { return presentedWindow(window) == nullptr; }));
}

// --- Settings ---

TEST_F(Shell, SettingsStackKeepsItsMarginsOnScreenInBothDirections)
{
    struct Case {
        GtkTextDirection direction;
        int start, end;
    };
    for (Case test : { Case { GTK_TEXT_DIR_LTR, 16, 0 }, Case { GTK_TEXT_DIR_RTL, 0, 16 } }) {
        SCOPED_TRACE(test.direction == GTK_TEXT_DIR_RTL ? "rtl" : "ltr");
        gtk_widget_set_default_direction(test.direction);
        auto settings = instantiateScreen<SettingsViewController>("Main", VM_TYPE_SETTINGS_VIEW_CONTROLLER);
        showInWindow(GTK_WIDGET(settings.get()));
        EXPECT_STREQ(settingsTitle(settings.get()), "Settings");
        EXPECT_EQ(gtk_widget_get_margin_start(settingsStackView(settings.get())), test.start);
        EXPECT_EQ(gtk_widget_get_margin_end(settingsStackView(settings.get())), test.end);
        // Physically the 16 stays on the left, and the column gives the right
        // side as much: the stack sits in the middle either way.
        GtkWidget* stack = settingsStackView(settings.get());
        // The clamp and the viewport are found by walking up from the stack, so this test depends
        // on that nesting: a widget put in between would change what the gaps are measured
        // against.
        GtkWidget* clamp = gtk_widget_get_parent(stack);
        GtkWidget* viewport = gtk_widget_get_parent(clamp);
        // Measures the free space on one side of the stack in the viewport's coordinates. With a
        // viewport 420 wide and a stack 368 wide at 26, the left gap is 26 and the right one 420 -
        // (26 + 368) = 26. The cast drops fractions, so a half-pixel difference does not count.
        auto gap = [&](bool left) {
            graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, 0, 0);
            EXPECT_TRUE(gtk_widget_compute_bounds(stack, viewport, &bounds));
            double right = gtk_widget_get_width(viewport) - (bounds.origin.x + bounds.size.width);
            return static_cast<int>(left ? bounds.origin.x : right);
        };
        // Before the first layout both gaps can be 0 and therefore equal, so they must also be
        // positive. The lambda turns the whole condition into 1 or 0 because eventually waits for
        // one value.
        int left = eventually([&] { return gap(true) == gap(false) && gap(true) > 0 ? 1 : 0; }, 1);
        EXPECT_EQ(left, 1) << "left " << gap(true) << ", right " << gap(false);
        destroyAllWindows();
    }
}

// Goes through three outcomes of the same button: the mail is opened, there is nothing to open it
// with, and opening it fails.
TEST_F(Shell, FeedbackMailCarriesAFreshIdEachTimeOrOffersToCopyTheAddress)
{
    auto settings = instantiateScreen<SettingsViewController>("Main", VM_TYPE_SETTINGS_VIEW_CONTROLLER);
    showInWindow(GTK_WIDGET(settings.get()));
    {
        // Each outcome has its own recorder in its own braces, so one has ended before the next is
        // made and no addresses carry over.
        UriRecorder recorder(true);
        press(settingsButton(settings.get(), SettingsAction::emailSupport));
        press(settingsButton(settings.get(), SettingsAction::emailSupport));
        ASSERT_EQ(recorder.opened.size(), 2u);
        // The text is percent-encoded, %20 for a space and %3A for a colon, so this finds
        // "Feedback ID: " and captures what follows. The 36 characters are the length of a UUID,
        // 32 capital hex digits and 4 hyphens; where the hyphens stand is not checked.
        const RE2 id("Feedback%20ID%3A%20([0-9A-F-]{36})");
        std::set<std::string> ids;
        for (const std::string& uri : recorder.opened) {
            SCOPED_TRACE(uri);
            EXPECT_TRUE(uri.starts_with("mailto:support@velmora.org?")) << uri;
            // %5B and %5D are square brackets, so this is "[Velmora] Send feedback" as it must
            // look inside an address.
            EXPECT_NE(uri.find("%5BVelmora%5D%20Send%20feedback"), std::string::npos) << uri;
            std::string found;
            ASSERT_TRUE(RE2::PartialMatch(uri, id, &found)) << uri;
            ids.insert(found);
        }
        // A set keeps equal values once, so an id used for both mails would leave a size of 1.
        EXPECT_EQ(ids.size(), 2u) << "two mails, two feedback ids";
    }
    {
        UriRecorder recorder(false);
        GtkWindow* window = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(settings.get())));
        press(settingsButton(settings.get(), SettingsAction::emailSupport));
        EXPECT_TRUE(recorder.opened.empty()) << "nothing to open the mail with";
        expectNoMailProgramDialogCopiesTheAddress(presentedWindow(window));
    }
    {
        // Here the address is handed over but opening it reports an error, and the recorder's
        // message must reach the overlay word for word. This is a different path from the dialog
        // above, which appears when there is nothing to hand the address to.
        UriRecorder recorder(true, "No mail program could be started");
        press(settingsButton(settings.get(), SettingsAction::emailSupport));
        auto shown = progressHudsOn(GTK_WIDGET(settings.get()));
        ASSERT_EQ(shown.size(), 1u) << "the error is shown on the screen, not the window";
        EXPECT_EQ(progressHudText(shown[0]), "No mail program could be started");
        EXPECT_EQ(progressHudIconName(shown[0]), "hud_error");
    }
}

// Covers the rows that lead out of the settings: two open a store address, and the others present
// a screen over the window.
TEST_F(Shell, SettingsOpensReviewGuideAndPagesFullScreen)
{
    auto settings = instantiateScreen<SettingsViewController>("Main", VM_TYPE_SETTINGS_VIEW_CONTROLLER);
    GtkWindow* window = showInWindow(GTK_WIDGET(settings.get()));
    UriRecorder recorder;
    press(settingsButton(settings.get(), SettingsAction::writeReview));
    press(settingsButton(settings.get(), SettingsAction::writeReviewRecommend));
    // Both review rows lead to the same address. The appstream scheme with the application's id is
    // what a desktop's software centre opens.
    EXPECT_EQ(recorder.opened, (std::vector<std::string> { "appstream://org.velmora.Velmora", "appstream://org.velmora.Velmora" }));

    press(settingsButton(settings.get(), SettingsAction::tutorial));
    GtkWindow* guide = presentedWindow(window);
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(isPresentedFullScreen(guide));
    EXPECT_TRUE(VM_IS_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER(presentedScreenOf(guide)));
    // Closed by hand so that the next presentedWindow call finds the page and not this guide.
    gtk_window_destroy(guide);

    struct Case {
        SettingsAction action;
        const char* title;
        std::string_view url;
    };
    for (Case test : { Case { SettingsAction::privacy, "Privacy policy", AppSettings::privacyPolicyPage },
             Case { SettingsAction::term, "Terms of use", AppSettings::termsPage } }) {
        SCOPED_TRACE(test.title);
        press(settingsButton(settings.get(), test.action));
        GtkWindow* pageWindow = presentedWindow(window);
        ASSERT_NE(pageWindow, nullptr);
        auto* page = VM_CUSTOM_WEB_VIEW_CONTROLLER(presentedScreenOf(pageWindow));
        EXPECT_EQ(customWebUrl(page), test.url) << "the page shipped with the app";
        EXPECT_TRUE(isPresentedFullScreen(pageWindow));
        EXPECT_STREQ(customWebTitle(page), test.title);
        // Presented pages have this button by default; the split view turns it off for the pages
        // it shows in its column, where there is nothing to close.
        ASSERT_NE(customWebCancelButton(page), nullptr) << "a presented page keeps its cancel button";
        EXPECT_STREQ(gtk_button_get_label(customWebContactButton(page)), "Contact us");
        bool dismissed = false;
        // The flag is read straight after the press, so the block has to run during the click and
        // not only once the window has gone. It refers to a local variable of this pass of the
        // loop.
        customWebSetDismissBlock(page, [&] { dismissed = true; });
        press(customWebCancelButton(page));
        EXPECT_TRUE(dismissed);
        EXPECT_TRUE(waitUntil([&] { return presentedWindow(window) == nullptr; }));
    }
}

// --- The web page screen ---

class WebPage : public Shell {
protected:
    // Address, title and time limit are set before the screen is shown, because showing it is what
    // starts the load. A second call replaces `page`, so the loop over shipped pages destroys the
    // old window before it opens the next.
    CustomWebViewController* open(const std::string& url, double timeout = webPageLoadTimeout)
    {
        page = instantiateScreen<CustomWebViewController>("Main", VM_TYPE_CUSTOM_WEB_VIEW_CONTROLLER);
        customWebSetUrl(page.get(), url);
        customWebSetNavTitle(page.get(), "A page");
        customWebSetLoadTimeout(page.get(), timeout);
        showInWindow(GTK_WIDGET(page.get()));
        return page.get();
    }
    BaseViewController* base() { return VM_BASE_VIEW_CONTROLLER(page.get()); }
    // Lists the overlays found under the screen, which is not the same as currentHud: after a
    // failed load the error overlay is listed here while currentHud is null.
    std::vector<ProgressHud*> overlays() { return progressHudsOn(GTK_WIDGET(page.get())); }
    ObjectRef<CustomWebViewController> page;
};

TEST_F(WebPage, ShippedPagesOpenWithoutANetworkAndLinkTheNewestVersion)
{
    struct Case {
        std::string_view shipped;
        std::string_view web;
        const char* title;
    };
    for (const Case& test : { Case { AppSettings::privacyPolicyPage, AppSettings::privacyPolicyURL, "Privacy policy" },
             Case { AppSettings::termsPage, AppSettings::termsURL, "Terms of use" } }) {
        SCOPED_TRACE(test.title);
        // The shipped copy wins over the web address as long as the resource exists, which lets
        // both pages open without a network.
        EXPECT_EQ(shippedPageOr(test.shipped, test.web), test.shipped);
        open(std::string(test.shipped));
        ASSERT_TRUE(waitUntil([&] { return currentHud(base()) == nullptr && overlays().empty(); }, std::chrono::seconds(20)));
        EXPECT_TRUE(waitUntil([&] {
            // The title is null until the page has reported one, and a string cannot be built from
            // null, so it is tested first.
            const char* title = webkit_web_view_get_title(customWebView(page.get()));
            return title && std::string(title) == test.title;
        }, std::chrono::seconds(5)));
        // The page links the web address, where the newest version is, and
        // carries its style sheet with it.
        std::string found;
        // One answer proves two things: the body's background colour comes back only if a link to
        // exactly this web address exists, and "no link" otherwise.
        std::string script = "document.querySelector('a[href=\"" + std::string(test.web) + "\"]') ? "
            "getComputedStyle(document.body).backgroundColor : 'no link'";
        webkit_web_view_evaluate_javascript(customWebView(page.get()), script.c_str(), -1, nullptr, nullptr, nullptr,
            +[](GObject* view, GAsyncResult* result, gpointer data) {
                // A failed evaluation yields null. Writing "(failed)" still makes the string
                // non-empty, so the wait below ends at once and the comparison shows what went
                // wrong, instead of running into the time limit.
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
                *static_cast<std::string*>(data) = value ? jsc_value_to_string(value) : "(failed)";
                if (value)
                    g_object_unref(value);
            }, &found);
        ASSERT_TRUE(waitUntil([&] { return !found.empty(); }));
        // A body without a style of its own computes to a transparent background, so this grey
        // shows that the page's style sheet was applied.
        EXPECT_EQ(found, "rgb(250, 250, 250)");
        destroyAllWindows();
    }
    // With no resource behind the shipped name, the web address is returned unchanged.
    EXPECT_EQ(shippedPageOr("resource:///org/velmora/Velmora/ui/pages/none.html", "https://velmora.org/none"), "https://velmora.org/none");
}

TEST_F(WebPage, LoadsWithABusyOverlayThatGoesWhenThePageIsThere)
{
    world.server.route("/page.html", velmora::testing::Response(200, "<html><title>Hello</title><body>Our terms</body></html>",
        { { "Content-Type", "text/html" } }));
    open(world.server.url("/page.html"));
    EXPECT_STREQ(customWebTitle(page.get()), "A page");
    // The overlay is awaited first and its disappearance second. In the other order the test could
    // pass before the load had begun, when there is no overlay either.
    ASSERT_TRUE(waitUntil([&] { return currentHud(base()) != nullptr; })) << "busy while loading";
    EXPECT_TRUE(progressHudIsBusy(currentHud(base())));
    ASSERT_TRUE(waitUntil([&] { return currentHud(base()) == nullptr && overlays().empty(); }, std::chrono::seconds(20)));
    // Exactly one request: setting the address and then showing the screen must not load the page
    // twice.
    EXPECT_EQ(world.server.requests("/page.html"), 1);
    // The title travels from the web process on its own.
    EXPECT_TRUE(waitUntil([&] {
        const char* title = webkit_web_view_get_title(customWebView(page.get()));
        return title && std::string(title) == "Hello";
    }, std::chrono::seconds(5)));
}

TEST_F(WebPage, UnreachablePageShowsTheErrorAndStaysOpen)
{
    // A port nobody listens on: the server's, after it has gone.
    std::string url;
    {
        velmora::testing::LoopbackServer gone;
        url = gone.url("/page.html");
    }
    open(url);
    // The busy overlay may be on the screen first, so waiting for any overlay is not enough; the
    // text tells the error from it.
    ASSERT_TRUE(waitUntil([&] {
        auto shown = overlays();
        return !shown.empty() && !progressHudText(shown.back()).empty();
    }, std::chrono::seconds(20)));
    EXPECT_EQ(progressHudText(overlays().back()), "The page could not be loaded. Check your connection and try again.");
    // The busy overlay has been taken down although the load failed, and the screen still sits in
    // its window, so the user can read the error there.
    EXPECT_EQ(currentHud(base()), nullptr);
    EXPECT_NE(gtk_widget_get_root(GTK_WIDGET(page.get())), nullptr);
}

TEST_F(WebPage, LoadStillRunningAfterTheTimeOutIsStoppedAndReportedAsFailed)
{
    world.server.route("/stalls.html", velmora::testing::Response(200, std::string(4096, 'x'), { { "Content-Type", "text/html" } }, 0));
    // Two seconds take the place of webPageLoadTimeout, so the limit runs out well within the 10
    // seconds the test is ready to wait.
    open(world.server.url("/stalls.html"), 2.0);
    ASSERT_TRUE(waitUntil([&] {
        auto shown = overlays();
        return !shown.empty() && !progressHudText(shown.back()).empty();
    }, std::chrono::seconds(10)));
    EXPECT_EQ(progressHudText(overlays().back()), "The page could not be loaded. Check your connection and try again.");
    // The message alone would not show that the load was ended, so the web view itself must also
    // stop reporting that it is loading.
    EXPECT_TRUE(waitUntil([&] { return !webkit_web_view_is_loading(customWebView(page.get())); }, std::chrono::seconds(5)));
}

TEST_F(WebPage, AddressThatDoesNotParseLoadsNothingAndShowsNothing)
{
    open("not an address");
    // Something that should not happen cannot be waited for, so the main loop is run for a while
    // to give a late overlay the chance to appear.
    iterate(200);
    EXPECT_EQ(currentHud(base()), nullptr);
    EXPECT_TRUE(overlays().empty());
}

// --- Left menu and split view ---

TEST_F(Shell, MenuHighlightsTheTappedRowAndPostsItsKey)
{
    auto menu = instantiateScreen<NewSplitLeftViewController>("Main", VM_TYPE_NEW_SPLIT_LEFT_VIEW_CONTROLLER);
    // The menu is never put in a window here, so its view is loaded explicitly before its rows are
    // read.
    baseViewControllerLoadViewIfNeeded(VM_BASE_VIEW_CONTROLLER(menu.get()));
    GtkWidget* first = menuInitialRowView(menu.get());
    EXPECT_EQ(menuSelectedView(menu.get()), first);
    EXPECT_TRUE(menuRowIsHighlighted(first)) << "the first row starts highlighted";
    std::vector<int> posted;
    // Records what the menu posts. Anything that is not an int32 becomes -1, which matches no key,
    // so a wrong type shows up as a failed comparison.
    unsigned token = NotificationCenter::defaultCenter().addObserver(splitLeftDidSelected, [&](GVariant* object) {
        posted.push_back(object && g_variant_is_of_type(object, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(object) : -1);
    });

    struct Case {
        MenuAction action;
        int key;
    };
    // Pressed out of numerical order, so a key derived from the order of the presses would not
    // match.
    for (Case test : { Case { MenuAction::region, 1 }, Case { MenuAction::term, 3 }, Case { MenuAction::privacy, 2 },
             Case { MenuAction::safari, 0 } }) {
        SCOPED_TRACE(test.key);
        GtkButton* button = menuButton(menu.get(), test.action);
        GtkWidget* row = gtk_widget_get_parent(GTK_WIDGET(button));
        GtkWidget* before = menuSelectedView(menu.get());
        press(button);
        EXPECT_EQ(posted.back(), test.key);
        EXPECT_EQ(menuSelectedView(menu.get()), row);
        EXPECT_TRUE(menuRowIsHighlighted(row));
        // Pressing the row already selected makes both names the same widget, which must stay
        // highlighted, so only a different earlier row is expected to lose it.
        if (before != row) {
            EXPECT_FALSE(menuRowIsHighlighted(before));
        }
        auto images = findAll(row, [](GtkWidget* widget) { return GTK_IS_IMAGE(widget); });
        // A GTK button with a caption holds a label of its own, so labels directly inside a button
        // are left out and labels[0] is the row's text.
        auto labels = findAll(row, [](GtkWidget* widget) { return GTK_IS_LABEL(widget) && !GTK_IS_BUTTON(gtk_widget_get_parent(widget)); });
        ASSERT_FALSE(images.empty());
        ASSERT_FALSE(labels.empty());
        EXPECT_TRUE(gtk_widget_has_css_class(images[0], "on-accent"));
        EXPECT_TRUE(gtk_widget_has_css_class(labels[0], "on-accent"));
    }
    // A button outside any row still posts its key.
    GtkWidget* loose = g_object_ref_sink(gtk_button_new());
    // The button has no parent row to select. The key must be posted all the same, and the
    // selection must still point to a highlighted row.
    menuSelectEntry(menu.get(), GTK_BUTTON(loose), SplitLeftKey::region);
    EXPECT_EQ(posted.back(), 1);
    EXPECT_TRUE(menuRowIsHighlighted(menuSelectedView(menu.get())));
    g_object_unref(loose);
    // The notification centre outlives the test and the observer refers to the local `posted`, so
    // the observer has to be removed before that vector goes.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(Shell, SplitViewFollowsTheMenuKeepingOneRegionalScreenAndNewPages)
{
    // A new widget starts with a floating reference, which sink turns into the test's own. The
    // split view is never put in a window, so this reference decides when it is freed.
    auto split = ObjectRef<SplitViewController>::sink(splitViewControllerNew());
    SplitViewController* view = split.get();
    GtkWidget* safari = GTK_WIDGET(splitViewSafariVC(view));
    EXPECT_EQ(splitViewContent(view), safari);
    auto post = [](GVariant* object) { NotificationCenter::defaultCenter().post(splitLeftDidSelected, object); };

    // Foreign objects and the current key change nothing.
    for (GVariant* object : { g_variant_new_int32(7), g_variant_new_string("1"), static_cast<GVariant*>(nullptr), g_variant_new_int32(0) }) {
        // Four ways to be ignored: 7 is an integer but no entry's key, "1" is a string, null
        // carries nothing, and 0 is the entry already shown.
        post(object);
        EXPECT_EQ(splitViewSelectedKey(view), SplitLeftKey::safari);
        EXPECT_EQ(splitViewContent(view), safari);
    }

    post(g_variant_new_int32(1));
    GtkWidget* region = splitViewContent(view);
    EXPECT_TRUE(VM_IS_REGION_VIEW_CONTROLLER(region));
    post(g_variant_new_int32(3));
    auto* firstTerms = splitViewContent(view);
    ASSERT_TRUE(VM_IS_CUSTOM_WEB_VIEW_CONTROLLER(firstTerms));
    auto keepFirstTerms = ObjectRef<GtkWidget>::retain(firstTerms); // its address stays its own
    auto* terms = VM_CUSTOM_WEB_VIEW_CONTROLLER(firstTerms);
    EXPECT_EQ(customWebUrl(terms), AppSettings::termsPage);
    baseViewControllerLoadViewIfNeeded(VM_BASE_VIEW_CONTROLLER(terms));
    EXPECT_STREQ(customWebTitle(terms), "Terms of use");
    EXPECT_EQ(customWebCancelButton(terms), nullptr) << "the content column's page has no cancel button";
    EXPECT_NE(customWebContactButton(terms), nullptr);

    post(g_variant_new_int32(1));
    EXPECT_EQ(splitViewContent(view), region) << "one regional screen, kept";
    post(g_variant_new_int32(3));
    EXPECT_TRUE(VM_IS_CUSTOM_WEB_VIEW_CONTROLLER(splitViewContent(view)));
    // Comparing addresses works only because the first page is still held; once it was freed, a
    // new page could be given the same address.
    EXPECT_NE(splitViewContent(view), firstTerms) << "a new page each time";
    customWebSetUrl(VM_CUSTOM_WEB_VIEW_CONTROLLER(splitViewContent(view)), "");
    post(g_variant_new_int32(2));
    auto* policy = VM_CUSTOM_WEB_VIEW_CONTROLLER(splitViewContent(view));
    EXPECT_EQ(customWebUrl(policy), AppSettings::privacyPolicyPage);
    // A page that leaves the column is released.
    ::testing::internal::CaptureStdout();
    // Exactly one line is expected, for the policy page leaving the column. The second terms page
    // went earlier, when the policy page replaced it, and the first is still held by this test, so
    // neither adds a line here.
    post(g_variant_new_int32(0));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "‼️‼️‼️‼️==deinit==⚠️⚠️⚠️⚠️⚠️⚠️ CustomWebViewController\n");
    EXPECT_EQ(splitViewContent(view), safari);
    ::testing::internal::CaptureStdout();
    // Dropping the last reference must free the three screens the split view holds. The lines are
    // searched for one by one, so the order in which the screens go is left open.
    split.reset();
    std::string trace = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(trace.find("==deinit==⚠️⚠️⚠️⚠️⚠️⚠️ RegionViewController\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("==deinit==⚠️⚠️⚠️⚠️⚠️⚠️ SafariViewController\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("==deinit==⚠️⚠️⚠️⚠️⚠️⚠️ NewSplitLeftViewController\n"), std::string::npos) << trace;
}

// Runs the same launch screen under both idioms. The window has the same size each time, so the
// idiom and not the width decides which root appears.
TEST_F(Shell, LaunchPicksTabsForPhonesAndTheSplitViewOtherwise)
{
    for (DeviceIdiom idiom : { DeviceIdiom::phone, DeviceIdiom::desktop }) {
        SCOPED_TRACE(idiom == DeviceIdiom::phone ? "phone" : "desktop");
        setCurrentIdiom(idiom);
        auto launch = instantiateScreen<LaunchViewController>("Main", VM_TYPE_LAUNCH_VIEW_CONTROLLER);
        EXPECT_EQ(launchChooseRoot(launch.get()), nullptr) << "outside a window nothing happens";
        // release gives up the test's reference, so the launch screen can go once another root has
        // taken its place in the window.
        GtkWindow* window = showInWindow(GTK_WIDGET(launch.release()), 420, 800);
        ASSERT_TRUE(waitUntil([&] { return !VM_IS_LAUNCH_VIEW_CONTROLLER(windowContent(window)); }));
        GtkWidget* root = windowContent(window);
        if (idiom == DeviceIdiom::phone) {
            ASSERT_TRUE(VM_IS_TAB_BAR_VIEW_CONTROLLER(root));
            auto* tabs = VM_TAB_BAR_VIEW_CONTROLLER(root);
            // The three arrays run in parallel by tab position; a tab that moves has to move in
            // all of them.
            const char* titles[] = { "Filters", "Regional", "Settings" };
            const char* icons[] = { "safari-symbolic", "globe-symbolic", "gearshape-symbolic" };
            GType types[] = { VM_TYPE_SAFARI_VIEW_CONTROLLER, VM_TYPE_REGION_VIEW_CONTROLLER, VM_TYPE_SETTINGS_VIEW_CONTROLLER };
            for (int position = 0; position < 3; ++position) {
                GtkWidget* screen = tabBarScreen(tabs, position);
                ASSERT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(screen, types[position]));
                AdwViewStackPage* page = adw_view_stack_get_page(tabBarStack(tabs), screen);
                EXPECT_STREQ(adw_view_stack_page_get_title(page), titles[position]);
                EXPECT_STREQ(adw_view_stack_page_get_icon_name(page), icons[position]);
            }
            EXPECT_TRUE(baseViewControllerIsViewLoaded(VM_BASE_VIEW_CONTROLLER(tabBarScreen(tabs, 0))));
            EXPECT_FALSE(baseViewControllerIsViewLoaded(VM_BASE_VIEW_CONTROLLER(tabBarScreen(tabs, 2)))) << "a tab loads when shown";
            // Choosing the tab is what makes its screen load; until then it exists in the stack
            // with its view unloaded.
            adw_view_stack_set_visible_child(tabBarStack(tabs), tabBarScreen(tabs, 2));
            EXPECT_TRUE(viewLoaded(tabBarScreen(tabs, 2)));
        } else {
            EXPECT_TRUE(VM_IS_SPLIT_VIEW_CONTROLLER(root));
        }
        destroyAllWindows();
    }
    setCurrentIdiom(DeviceIdiom::desktop);
}

TEST_F(Shell, ShareSheetOffersTheProjectPageToCopyOrOpen)
{
    auto settings = instantiateScreen<SettingsViewController>("Main", VM_TYPE_SETTINGS_VIEW_CONTROLLER);
    showInWindow(GTK_WIDGET(settings.get()));
    UriRecorder recorder;
    GtkButton* share = settingsButton(settings.get(), SettingsAction::share);
    press(share);
    // The popover is a child of the button it points at, so the search starts from the button and
    // not from the window.
    auto popovers = findAll(GTK_WIDGET(share), [](GtkWidget* widget) { return GTK_IS_POPOVER(widget); });
    ASSERT_EQ(popovers.size(), 1u);
    EXPECT_TRUE(gtk_widget_get_visible(popovers[0]));
    GtkButton* open = findButtonLabelled(popovers[0], "Open in browser");
    GtkButton* copy = findButtonLabelled(popovers[0], "Copy link");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(copy, nullptr);
    press(open);
    EXPECT_EQ(recorder.opened, std::vector<std::string> { "https://velmora.org" }) << "the project's page, no store's";

    press(share);
    // The popover from the first press may still hang under the button, hidden, so only visible
    // ones count and the last of them is used.
    popovers = findAll(GTK_WIDGET(share), [](GtkWidget* widget) { return GTK_IS_POPOVER(widget) && gtk_widget_get_visible(widget); });
    ASSERT_FALSE(popovers.empty());
    press(findButtonLabelled(popovers.back(), "Copy link"));
    EXPECT_EQ(clipboardText(GTK_WIDGET(share)), "https://velmora.org");
}

TEST_F(Shell, MenuOpensTheGuideInTheDefaultStyleAndReportsMailFailuresOnTheWindow)
{
    auto menu = instantiateScreen<NewSplitLeftViewController>("Main", VM_TYPE_NEW_SPLIT_LEFT_VIEW_CONTROLLER);
    GtkWindow* window = showInWindow(GTK_WIDGET(menu.get()));
    // Both entries open the same guide. Unlike the settings screen, the menu does not present it
    // full screen.
    for (MenuAction action : { MenuAction::tutorial, MenuAction::youtube }) {
        press(menuButton(menu.get(), action));
        GtkWindow* guide = presentedWindow(window);
        ASSERT_NE(guide, nullptr);
        EXPECT_FALSE(isPresentedFullScreen(guide));
        EXPECT_TRUE(VM_IS_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER(presentedScreenOf(guide)));
        gtk_window_destroy(guide);
    }
    UriRecorder recorder(true, "No mail program could be started");
    press(menuButton(menu.get(), MenuAction::emailSupport));
    ASSERT_EQ(recorder.opened.size(), 1u);
    // The search starts from the window's layer and not from the menu, because the menu is only a
    // narrow column and its error belongs over the whole window.
    auto shown = progressHudsOn(GTK_WIDGET(windowLayerOf(GTK_WIDGET(menu.get()))));
    ASSERT_EQ(shown.size(), 1u) << "the menu's error covers the window";
    EXPECT_EQ(progressHudText(shown[0]), "No mail program could be started");
    press(menuButton(menu.get(), MenuAction::writeReview));
    // The recorder already holds the mail address from above, so only the last entry is compared.
    EXPECT_EQ(recorder.opened.back(), "appstream://org.velmora.Velmora");
}

TEST_F(WebPage, ContactButtonSendsTheFeedbackMail)
{
    open("");
    UriRecorder recorder(false);
    GtkWindow* window = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(page.get())));
    press(customWebContactButton(page.get()));
    EXPECT_TRUE(recorder.opened.empty());
    // The same dialog as from the settings row is expected, now over the window of the web page
    // screen.
    expectNoMailProgramDialogCopiesTheAddress(toplevelsExcept(window).empty() ? nullptr : toplevelsExcept(window).back());
}

TEST(DeviceIdiom, PhoneWhenAskedOrOnANarrowScreen)
{
    // Being asked for the phone settles it without a display to measure. Not asked and without a
    // display, the answer falls back to the desktop.
    EXPECT_EQ(detectIdiom(true, nullptr), DeviceIdiom::phone);
    EXPECT_EQ(detectIdiom(false, nullptr), DeviceIdiom::desktop);
    // The test display is 1280 wide (or more).
    EXPECT_EQ(detectIdiom(false, gdk_display_get_default()), DeviceIdiom::desktop);
}

} // namespace
} // namespace velmora::screens
