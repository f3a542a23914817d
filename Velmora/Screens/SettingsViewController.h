#pragma once
// SettingsViewController: the third tab on phones. Rows for GNOME Web
// (whether it blocks with Velmora's lists), My rules and the allowed sites
// (each presented full screen), the enabling
// guide (tutorial and step-by-step), the feedback mail, sharing the app,
// writing a review, and the privacy and terms pages (each in a web page
// screen presented full screen).
//
// The button stack's margins keep their places on screen in both text
// directions: start 16 and end 0 left to right, start 0 and end 16 right to
// left.

#include "Velmora/Screens/BaseViewController.h"

G_BEGIN_DECLS
#define VM_TYPE_SETTINGS_VIEW_CONTROLLER (settings_view_controller_get_type())
G_DECLARE_FINAL_TYPE(SettingsViewController, settings_view_controller, VM, SETTINGS_VIEW_CONTROLLER, BaseViewController)
G_END_DECLS

namespace velmora::screens {

enum class SettingsAction { userRules, allowList, tutorial, youtube, emailSupport, share, writeReview, writeReviewRecommend, privacy, term };

GtkButton* settingsButton(SettingsViewController*, SettingsAction);
// "Block in GNOME Web" (hidden without GNOME Web) and its switch.
GtkWidget* settingsGnomeWebRow(SettingsViewController*);
GtkSwitch* settingsGnomeWebSwitch(SettingsViewController*);
GtkWidget* settingsStackView(SettingsViewController*);
const char* settingsTitle(SettingsViewController*);

} // namespace velmora::screens
