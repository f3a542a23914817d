/*
 * Builds the preferences window from its resource and ties the switches to the stored settings.
 * The constructor adds a row with a switch per content blocker and remembers each switch beside
 * its identifier; the toggle handler uses that list to find which setting to write, then tells the
 * owner through onBlockersChanged. The signal handlers hold a plain pointer to the object, so the
 * destructor disconnects them before it destroys the window.
 */
#include "Velmora/Browser/Window/BrowserPreferences.h"

#include "Velmora/Browser/Window/BrowserResources.h"
#include "Velmora/Platform/BlockerIdentifiers.h"

#include <cctype>

namespace velmora::browser {

// Cuts off the shared prefix when present and turns a capital into a space and a small letter:
// "mobileWebsites" becomes "mobile websites", then "Mobile websites".
std::string blockerTitle(std::string_view identifier)
{
    std::string_view category = identifier.starts_with(blockerIdentifierPrefix) ? identifier.substr(blockerIdentifierPrefix.size()) : identifier;
    std::string title;
    for (char c : category) {
        // The cast matters because the character functions are undefined for negative char values.
        if (std::isupper(static_cast<unsigned char>(c))) {
            title += ' ';
            title += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            title += c;
        }
    }
    if (!title.empty())
        title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    return title;
}

BrowserPreferences::BrowserPreferences(BrowserSettings settings, BrowsingPreferences preferences, GtkWindow* parent)
    : m_settings(std::move(settings))
    , m_preferences(std::move(preferences))
{
    // The .ui file lives in this bundle, and GtkBuilder aborts the program when the resource is
    // not found, so registration comes first.
    registerBrowserResources();
    m_builder.reset(gtk_builder_new_from_resource("/org/velmora/Velmora/browser/BrowserPreferences.ui"));
    m_window = GTK_WINDOW(gtk_builder_get_object(m_builder.get(), "preferences"));
    if (parent)
        gtk_window_set_transient_for(m_window, parent);
    auto* group = ADW_PREFERENCES_GROUP(gtk_builder_get_object(m_builder.get(), "blockers"));
    for (std::string_view identifier : blockerIdentifiers) {
        GtkWidget* row = adw_action_row_new();
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), blockerTitle(identifier).c_str());
        adw_action_row_set_subtitle(ADW_ACTION_ROW(row), std::string(identifier).c_str());
        GtkWidget* toggle = gtk_switch_new();
        gtk_widget_set_valign(toggle, GTK_ALIGN_CENTER);
        // Set before the handler is connected; otherwise showing the stored state would count as a
        // toggle and write it back.
        gtk_switch_set_active(GTK_SWITCH(toggle), m_settings.isEnabled(identifier));
        adw_action_row_add_suffix(ADW_ACTION_ROW(row), toggle);
        adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), toggle);
        adw_preferences_group_add(group, row);
        g_signal_connect(toggle, "notify::active", G_CALLBACK(onBlockerToggled), this);
        m_switches.emplace_back(std::string(identifier), GTK_SWITCH(toggle));
    }
    m_keepData = GTK_SWITCH(gtk_builder_get_object(m_builder.get(), "keep-data"));
    gtk_switch_set_active(m_keepData, m_preferences.keepsData());
    g_signal_connect(m_keepData, "notify::active", G_CALLBACK(onKeepDataToggled), this);
    // Closing hides the window; this object destroys it.
    gtk_window_set_hide_on_close(m_window, TRUE);
}

BrowserPreferences::~BrowserPreferences()
{
    // The switches are still alive here, since the window that holds them is destroyed last in
    // this body; m_builder drops its references only after that.
    for (auto& [identifier, toggle] : m_switches)
        g_signal_handlers_disconnect_by_data(toggle, this);
    g_signal_handlers_disconnect_by_data(m_keepData, this);
    gtk_window_destroy(m_window);
}

GtkSwitch* BrowserPreferences::blockerSwitch(std::string_view identifier) const
{
    for (const auto& [name, toggle] : m_switches)
        if (name == identifier)
            return toggle;
    return nullptr;
}

void BrowserPreferences::onBlockerToggled(GObject* toggle, GParamSpec*, gpointer data)
{
    auto* self = static_cast<BrowserPreferences*>(data);
    for (const auto& [identifier, candidate] : self->m_switches) {
        if (G_OBJECT(candidate) != toggle)
            continue;
        bool enabled = gtk_switch_get_active(candidate);
        // A failed write is logged and onBlockersChanged still runs.
        if (!self->m_settings.setEnabled(identifier, enabled))
            g_warning("velmora browse: cannot write %s", self->m_settings.file().c_str());
    }
    if (self->onBlockersChanged)
        self->onBlockersChanged();
}

void BrowserPreferences::onKeepDataToggled(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<BrowserPreferences*>(data);
    self->m_preferences.setKeepsData(gtk_switch_get_active(self->m_keepData));
}

} // namespace velmora::browser
