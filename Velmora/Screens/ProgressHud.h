#pragma once
// ProgressHud: the busy indicator and short-message overlay of a screen.
//
// A centred translucent box with white content: a spinner (busy), or a
// template icon over an unlimited, centred label (message). A busy overlay
// covers its whole container, so nothing under it can be pressed while the
// work runs; a message lets clicks through. It is placed on a
// container (a screen, or a window's overlay layer), fades in, and removes
// itself from the container when it is hidden, at once or after a delay.
// The container owns the widget; a screen that keeps its busy overlay holds
// one more reference in its `hud` field.

#include <gtk/gtk.h>

#include <string>
#include <vector>

G_BEGIN_DECLS
#define VM_TYPE_PROGRESS_HUD (progress_hud_get_type())
G_DECLARE_FINAL_TYPE(ProgressHud, progress_hud, VM, PROGRESS_HUD, GtkWidget)
G_END_DECLS

namespace velmora::screens {

// Puts a new overlay on `container`: a GtkOverlay (window layer) gets it as an
// overlay, any other widget (a screen with a bin layout) as its last child.
ProgressHud* progressHudShow(GtkWidget* container, bool animated);

void progressHudSetMessage(ProgressHud*, const std::string& text, const char* iconName);
void progressHudHide(ProgressHud*, bool animated);
void progressHudHideAfter(ProgressHud*, double seconds);

// What the overlay shows, for the screens' tests.
bool progressHudIsBusy(ProgressHud*);
std::string progressHudText(ProgressHud*);
std::string progressHudIconName(ProgressHud*);   // empty when no icon was found
bool progressHudIsLightStyle(ProgressHud*);
// The overlays currently placed on `container`, newest last.
std::vector<ProgressHud*> progressHudsOn(GtkWidget* container);

} // namespace velmora::screens
