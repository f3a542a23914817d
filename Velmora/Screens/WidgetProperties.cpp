/*
 * Keeps corner radius and border settings per widget and turns them into CSS, and moves localized
 * text into and out of labels, buttons, entries and text views. The first style setter called on a
 * widget attaches a BoxStyle record to it; each setter changes one field and then rewrites the
 * widget's whole CSS from that record. The style getters read the record and never create one.
 * localizeTree builds on the text helpers: it reads a widget's current text and, where that is a
 * key, replaces it.
 */
#include "Velmora/Screens/WidgetProperties.h"

#include "Velmora/Platform/Localization.h"

#include <algorithm>
#include <cstdio>

namespace velmora::screens {

namespace {

// The last values set on one widget, with the provider that draws them. The record is attached to
// the widget as object data, so it lives as long as the widget, and it holds one reference on the
// provider.
struct BoxStyle {
    double radius = 0;
    double borderWidth = 0;
    GdkRGBA borderColor { 0, 0, 0, 0 };
    GtkCssProvider* provider = nullptr;
};

constexpr const char* styleKey = "velmora-box-style";

// Returns the widget's record, creating and attaching it on first use. The reference points to the
// attached record itself, so what a setter writes through it is still there for the next setter or
// getter.
BoxStyle& boxStyle(GtkWidget* widget)
{
    auto* style = static_cast<BoxStyle*>(g_object_get_data(G_OBJECT(widget), styleKey));
    if (!style) {
        style = new BoxStyle;
        style->provider = gtk_css_provider_new();
        // The provider is added to this widget's own style context, so the "*" rule does not reach
        // its children. One step above application priority lets it win over the app's style
        // sheet.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(style->provider),
            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_set_data_full(G_OBJECT(widget), styleKey, style, +[](gpointer data) {
            // Runs when the widget lets go of its data, and drops the reference kept since
            // gtk_css_provider_new.
            auto* style = static_cast<BoxStyle*>(data);
            g_object_unref(style->provider);
            delete style;
        });
    }
    return *style;
}

// Loading replaces what the provider held before, so every property is written each time. Radius 8
// followed by border width 2 must give "border-radius: 8px" and "border-width: 2px" in the same
// rule, or the radius would be lost.
void applyBoxStyle(const BoxStyle& style)
{
    // CSS wants a decimal point whatever the user's locale.
    char radius[G_ASCII_DTOSTR_BUF_SIZE], width[G_ASCII_DTOSTR_BUF_SIZE];
    // A radius of 1.5 must come out as "1.5"; printf-style formatting under a German locale would
    // give "1,5", which is not a valid CSS length.
    g_ascii_formatd(radius, sizeof radius, "%g", style.radius);
    g_ascii_formatd(width, sizeof width, "%g", style.borderWidth);
    char* color = gdk_rgba_to_string(&style.borderColor);
    char css[256];
    std::snprintf(css, sizeof css, "* { border-radius: %spx; border-style: solid; border-width: %spx; border-color: %s; }",
        radius, width, color);
    g_free(color);
    gtk_css_provider_load_from_data(style.provider, css, -1);
}

const BoxStyle* existingStyle(GtkWidget* widget)
{
    return static_cast<const BoxStyle*>(g_object_get_data(G_OBJECT(widget), styleKey));
}

} // namespace

void setCornerRadius(GtkWidget* widget, double radius)
{
    BoxStyle& style = boxStyle(widget);
    style.radius = radius;
    applyBoxStyle(style);
    gtk_widget_set_overflow(widget, radius > 0 ? GTK_OVERFLOW_HIDDEN : GTK_OVERFLOW_VISIBLE);
}

double cornerRadius(GtkWidget* widget)
{
    const BoxStyle* style = existingStyle(widget);
    return style ? style->radius : 0.0;
}

void setBorderWidth(GtkWidget* widget, double width)
{
    BoxStyle& style = boxStyle(widget);
    style.borderWidth = std::max(width, 0.0);
    applyBoxStyle(style);
}

double borderWidth(GtkWidget* widget)
{
    const BoxStyle* style = existingStyle(widget);
    return style ? style->borderWidth : 0.0;
}

void setBorderColor(GtkWidget* widget, const GdkRGBA& color)
{
    BoxStyle& style = boxStyle(widget);
    style.borderColor = color;
    applyBoxStyle(style);
}

GdkRGBA borderColor(GtkWidget* widget)
{
    const BoxStyle* style = existingStyle(widget);
    return style ? style->borderColor : GdkRGBA { 0, 0, 0, 0 };
}

// A widget that is none of the three kinds is left unchanged.
void setLocalizedStr(GtkWidget* widget, const std::string& key)
{
    std::string text = localized(key);
    if (GTK_IS_LABEL(widget))
        gtk_label_set_text(GTK_LABEL(widget), text.c_str());
    else if (GTK_IS_BUTTON(widget))
        gtk_button_set_label(GTK_BUTTON(widget), text.c_str());
    else if (GTK_IS_TEXT_VIEW(widget))
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), text.c_str(), -1);
}

std::string localizedStr(GtkWidget* widget)
{
    const char* text = nullptr;
    if (GTK_IS_LABEL(widget))
        text = gtk_label_get_text(GTK_LABEL(widget));
    else if (GTK_IS_BUTTON(widget))
        text = gtk_button_get_label(GTK_BUTTON(widget));
    else if (GTK_IS_TEXT_VIEW(widget)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        // The buffer text comes back as a new allocation, unlike the label and button texts, which
        // belong to their widgets. It is copied and freed here, hence the early return.
        char* all = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        std::string result = all ? all : "";
        g_free(all);
        return result;
    }
    return text ? text : "";
}

void setLocalizedPlaceholder(GtkWidget* entry, const std::string& key)
{
    std::string text = localized(key);
    if (GTK_IS_ENTRY(entry))
        gtk_entry_set_placeholder_text(GTK_ENTRY(entry), text.c_str());
    else if (GTK_IS_TEXT(entry))
        gtk_text_set_placeholder_text(GTK_TEXT(entry), text.c_str());
}

std::string localizedPlaceholder(GtkWidget* entry)
{
    const char* text = nullptr;
    if (GTK_IS_ENTRY(entry))
        text = gtk_entry_get_placeholder_text(GTK_ENTRY(entry));
    else if (GTK_IS_TEXT(entry))
        text = gtk_text_get_placeholder_text(GTK_TEXT(entry));
    return text ? text : "";
}

namespace {

// Accepts null because a button without a label, or an entry without a placeholder, returns null.
bool isKey(const char* text)
{
    return text && g_str_has_prefix(text, "label_");
}

} // namespace

// Handles the widget itself first, then recurses into its children, so container widgets of any
// kind are walked through.
void localizeTree(GtkWidget* root)
{
    // The setter takes a std::string, so the key is copied before the widget's text, which the
    // pointer refers to, is replaced.
    if (GTK_IS_LABEL(root) && isKey(gtk_label_get_text(GTK_LABEL(root))))
        setLocalizedStr(root, gtk_label_get_text(GTK_LABEL(root)));
    else if (GTK_IS_BUTTON(root) && isKey(gtk_button_get_label(GTK_BUTTON(root))))
        setLocalizedStr(root, gtk_button_get_label(GTK_BUTTON(root)));
    else if (GTK_IS_ENTRY(root) && isKey(gtk_entry_get_placeholder_text(GTK_ENTRY(root))))
        setLocalizedPlaceholder(root, gtk_entry_get_placeholder_text(GTK_ENTRY(root)));
    if (GTK_IS_TEXT_VIEW(root)) {
        std::string text = localizedStr(root);
        if (isKey(text.c_str()))
            setLocalizedStr(root, text);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        localizeTree(child);
}

} // namespace velmora::screens
