#pragma once
// The view properties the interface files set on widgets: corner radius,
// border width and colour, and localized texts.
//
// Corner radius and border are drawn through a style provider of the widget's
// own; a radius above 0 also clips the content to the rounded box. The
// localized-text setters look the key up in the app's string table (a
// missing key shows the key); the getters return the text now shown.
//
// Interface files write the key itself as a label's, button's or entry's
// text (any text beginning with "label_"); `localizeTree` turns every such
// key under a widget into its text, once, when the screen is built.

#include <gtk/gtk.h>

#include <string>

namespace velmora::screens {

void setCornerRadius(GtkWidget*, double radius);
double cornerRadius(GtkWidget*);
// Negative widths become 0.
void setBorderWidth(GtkWidget*, double width);
double borderWidth(GtkWidget*);
void setBorderColor(GtkWidget*, const GdkRGBA& color);
GdkRGBA borderColor(GtkWidget*); // transparent black when none was set

// GtkLabel, GtkButton (its label), GtkTextView (its buffer), GtkEditable's
// placeholder for entries (setLocalizedPlaceholder).
void setLocalizedStr(GtkWidget*, const std::string& key);
std::string localizedStr(GtkWidget*);
void setLocalizedPlaceholder(GtkWidget* entry, const std::string& key);
std::string localizedPlaceholder(GtkWidget* entry);

void localizeTree(GtkWidget* root);

} // namespace velmora::screens
