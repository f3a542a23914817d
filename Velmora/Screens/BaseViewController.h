#pragma once
// BaseViewController: what every screen derives from.
//
// A widget with a bin layout: the subclass's template supplies the content,
// and the one progress overlay the screen manages (`hud`) is laid over it.
// `view_did_load` runs once, when the screen is first shown (or when
// `baseViewControllerLoadViewIfNeeded` asks for it earlier).
// When a screen is finalized it writes its release trace line to standard
// output.
//
// Overlays: every new overlay first removes the one in `hud` at once. A busy
// overlay stays in `hud` until the screen hides it; a message overlay hides
// itself after its delay and is not kept. With `onWindow` the overlay goes on
// the window's overlay layer (see WindowLayer.h) when the screen is in such a
// window, on the screen otherwise. While a busy overlay is kept the app's
// actions are disabled (AppActions.h). All of this belongs to the main
// thread.

#include <gtk/gtk.h>

#include <string>

G_BEGIN_DECLS
#define VM_TYPE_BASE_VIEW_CONTROLLER (base_view_controller_get_type())
G_DECLARE_DERIVABLE_TYPE(BaseViewController, base_view_controller, VM, BASE_VIEW_CONTROLLER, GtkWidget)

struct _BaseViewControllerClass {
    GtkWidgetClass parent_class;
    void (*view_did_load)(BaseViewController* self);
    gpointer padding[4];
};
G_END_DECLS

typedef struct _ProgressHud ProgressHud;

namespace velmora::screens {

inline constexpr const char* releaseTracePrefix = "‼️‼️‼️‼️==deinit==⚠️⚠️⚠️⚠️⚠️⚠️ ";
inline constexpr double errorDelay = 1.0;
inline constexpr double successDelay = 1.5;

void baseViewControllerLoadViewIfNeeded(BaseViewController*);
bool baseViewControllerIsViewLoaded(BaseViewController*);

void showLoading(BaseViewController*, bool onWindow);
void showMessage(BaseViewController*, const std::string& text, bool onWindow, double delay, const char* iconName);
void showError(BaseViewController*, const std::string& text, bool onWindow, double delay);
void showSuccess(BaseViewController*, const std::string& text, bool onWindow, double delay);
// Hides the overlay in `hud` (if any) and clears the field.
void hideHud(BaseViewController*, bool animated);
ProgressHud* currentHud(BaseViewController*);
// Where an overlay with this `onWindow` goes.
GtkWidget* hudContainer(BaseViewController*, bool onWindow);

} // namespace velmora::screens
