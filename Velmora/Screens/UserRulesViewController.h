#pragma once
// UserRulesViewController: "My rules", the user's own rules (UserRules).
//
// An editor holds the stored text; Save stores and converts it into the
// `custom` blocker and the engine, then lists each rule that failed with its
// line and the converter's reason (the text stays as typed, so the user can
// mend it). The trust switch ("Allow my rules to run scripts", off by
// default, its warning beneath) stores the choice and converts the rules
// again. Opened from the desktop menu and the phone's settings, presented in
// a window of its own; Done closes it.

#include "Velmora/Screens/BaseViewController.h"

#include <string>

G_BEGIN_DECLS
#define VM_TYPE_USER_RULES_VIEW_CONTROLLER (user_rules_view_controller_get_type())
G_DECLARE_FINAL_TYPE(UserRulesViewController, user_rules_view_controller, VM, USER_RULES_VIEW_CONTROLLER, BaseViewController)
G_END_DECLS

namespace velmora::screens {

GtkTextView* userRulesTextView(UserRulesViewController*);
GtkButton* userRulesSaveButton(UserRulesViewController*);
GtkButton* userRulesDoneButton(UserRulesViewController*);
GtkSwitch* userRulesTrustSwitch(UserRulesViewController*);
GtkLabel* userRulesResultLabel(UserRulesViewController*);
// The failed rules' rows ("Line 3" over "rule — reason"), in line order.
GtkListBox* userRulesFailuresList(UserRulesViewController*);
std::string userRulesText(UserRulesViewController*);
void userRulesSetText(UserRulesViewController*, const std::string& text);

} // namespace velmora::screens
