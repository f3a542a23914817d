// What the screens look like to users who need contrast: the progress
// overlay's white text against its box, in both styles and over light and
// dark content, measured on the rendered pixels (WCAG AA: 4.5:1); and the
// guide's pictures, which follow the dark style.
#include "Velmora/Screens/ProgressHud.h"
#include "Velmora/Screens/SafariViewExtensionGuideCell.h"
#include "Velmora/Screens/ScreensTesting.h"

#include <cmath>

namespace velmora::screens {
namespace {

using namespace testing;

// A rendered widget as raw pixels, four bytes each, rows packed with no padding between them.
struct Pixels {
    int width = 0, height = 0;
    std::vector<guchar> bytes; // BGRA premultiplied, as GDK downloads
    // Reads red, green and blue from bytes 2, 1 and 0 and scales them to 0..1. In a 400-wide
    // image, at(3, 2) starts at byte (2 * 400 + 3) * 4 = 3212. The alpha byte is ignored and the
    // premultiplied values are not divided back, so a result is the true colour only where the
    // pixel is opaque. There is no bounds check: x and y must lie inside the image.
    std::array<double, 3> at(int x, int y) const
    {
        const guchar* p = bytes.data() + (static_cast<std::size_t>(y) * width + x) * 4;
        return { p[2] / 255.0, p[1] / 255.0, p[0] / 255.0 };
    }
};

// Draws the widget into an offscreen texture through its window's own renderer and downloads the
// result. The widget must already sit in a realized window and have a size, because both the
// renderer and the image dimensions come from there.
Pixels render(GtkWidget* widget)
{
    Pixels pixels;
    pixels.width = gtk_widget_get_width(widget);
    pixels.height = gtk_widget_get_height(widget);
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, pixels.width, pixels.height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    // A widget that draws nothing yields no node. The size is then set but `bytes` stays empty,
    // which the overlay test checks before it samples.
    if (!node)
        return pixels;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(pixels.width), static_cast<float>(pixels.height));
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(widget)), node, &bounds);
    gsk_render_node_unref(node);
    pixels.bytes.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
    // The last argument is the stride. It has to equal width * 4, since at() computes its offsets
    // from tightly packed rows.
    gdk_texture_download(texture, pixels.bytes.data(), static_cast<gsize>(pixels.width) * 4);
    g_object_unref(texture);
    return pixels;
}

// Relative luminance: each channel is turned from sRGB to linear light, then weighted. The weights
// add up to 1, so black gives 0 and white gives 1.
double luminance(const std::array<double, 3>& rgb)
{
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
}

// White has luminance 1, hence the fixed 1.05 on top. A black background gives 1.05 / 0.05 = 21
// and a white one gives 1. To reach 4.5 the background's luminance may be at most 1.05 / 4.5 -
// 0.05, about 0.183.
double contrastWithWhite(const std::array<double, 3>& rgb)
{
    return 1.05 / (luminance(rgb) + 0.05);
}

// The colour scheme belongs to the process-wide style manager, so it is put back after each test;
// a forced style would otherwise carry over into the next one.
class Contrast : public ::testing::Test {
protected:
    void TearDown() override
    {
        destroyAllWindows();
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
    }
};

TEST_F(Contrast, OverlayTextMeetsAaInBothStylesOverLightAndDarkContent)
{
    GtkCssProvider* backgrounds = gtk_css_provider_new();
    gtk_css_provider_load_from_data(backgrounds, ".test-white { background: white; } .test-black { background: black; }", -1);
    // The rules apply to the whole display, at a priority above the application's own style
    // sheets, so the page really turns plain white or black. They are removed again at the end of
    // the test.
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(backgrounds),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 10);
    for (bool dark : { false, true }) {
        for (const char* content : { "test-white", "test-black" }) {
            SCOPED_TRACE(std::string(dark ? "dark style, " : "light style, ") + content);
            adw_style_manager_set_color_scheme(adw_style_manager_get_default(),
                dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
            GtkWidget* overlay = gtk_overlay_new();
            GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            gtk_widget_add_css_class(page, content);
            gtk_overlay_set_child(GTK_OVERLAY(overlay), page);
            GtkWindow* window = showInWindow(overlay, 400, 300);
            ProgressHud* hud = progressHudShow(overlay, false);
            progressHudSetMessage(hud, "3 filter lists are up to date.", "hud_success");
            auto boxes = findAll(GTK_WIDGET(hud), [](GtkWidget* widget) { return gtk_widget_has_css_class(widget, "hud-box"); });
            ASSERT_EQ(boxes.size(), 1u);
            // Drawn once laid out with its message.
            EXPECT_TRUE(waitUntil([&] { return gtk_widget_get_width(boxes[0]) > 0 && gtk_widget_get_mapped(boxes[0]); }));
            graphene_rect_t bounds;
            // Bounds are taken relative to the window because the window is what gets rendered, so
            // they can be used directly as pixel positions.
            ASSERT_TRUE(gtk_widget_compute_bounds(boxes[0], GTK_WIDGET(window), &bounds));
            Pixels pixels = render(GTK_WIDGET(window));
            ASSERT_FALSE(pixels.bytes.empty());
            // Inside the box's padding, clear of its rounded corners and text.
            int x = static_cast<int>(bounds.origin.x + bounds.size.width / 2);
            // With a box at (120, 100) that is 160 wide, the sample is taken at (200, 106).
            int y = static_cast<int>(bounds.origin.y + 6);
            double ratio = contrastWithWhite(pixels.at(x, y));
            EXPECT_GE(ratio, 4.5);
            gtk_window_destroy(window);
        }
    }
    gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(backgrounds));
    g_object_unref(backgrounds);
}

TEST_F(Contrast, GuidePicturesFollowTheDarkStyle)
{
    // Mean luminance over every fourth pixel in both directions: a 40 x 20 picture gives 10 * 5 =
    // 50 samples. With no samples it returns -1 instead of dividing by zero.
    auto brightness = [](GtkPicture* picture) {
        Pixels pixels = render(GTK_WIDGET(picture));
        double sum = 0;
        int count = 0;
        for (int y = 0; y < pixels.height; y += 4) {
            for (int x = 0; x < pixels.width; x += 4, ++count)
                sum += luminance(pixels.at(x, y));
        }
        return count ? sum / count : -1.0;
    };
    SafariViewExtensionGuideCell* cell = guideCellNew();
    guideCellConfigure(cell, 0);
    showInWindow(GTK_WIDGET(cell), 420, 600);
    GtkPicture* picture = guideCellImageView(cell);
    struct Case {
        bool dark;
        const char* path;
    };
    double light = 0;
    // Light comes first so that the dark case has a value to compare with, and light again at the
    // end shows that the picture also switches back.
    for (const Case& test : { Case { false, "/guide/safari_enable_guide_1.svg" }, Case { true, "/guide/dark/safari_enable_guide_1.svg" },
             Case { false, "/guide/safari_enable_guide_1.svg" } }) {
        SCOPED_TRACE(test.dark ? "dark" : "light");
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(),
            test.dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
        iterate(100);
        char* uri = g_file_get_uri(gtk_picture_get_file(picture));
        // The suffix starts at "/guide/", so the dark file, which has "/guide/dark/" in its path,
        // cannot pass for the light one.
        EXPECT_TRUE(g_str_has_suffix(uri, test.path)) << uri;
        g_free(uri);
        // The dark drawing must have less than a third of the light one's mean: if light measures
        // 0.9, dark has to stay below 0.3.
        double shown = brightness(picture);
        if (!test.dark)
            light = shown;
        else
            EXPECT_LT(shown, light / 3) << "the dark drawing is dark";
    }
    // `light` now holds the value from the last round, so this also checks the brightness after
    // the return from dark.
    EXPECT_GT(light, 0.6);
}

} // namespace
} // namespace velmora::screens
