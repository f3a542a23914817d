#pragma once
// SafariViewExtensionGuideController: the enabling guide, seven pages that
// show how to switch the content blockers on in the browser the user chose
// (velmora browse or GNOME Web, BrowserSidesBlockerManager::browserToGuide),
// with a page indicator and a Done button that dismisses the guide.
//
// The pages run left to right whatever the text direction, as pictures do;
// the indicator follows the text direction, so in a right-to-left layout the
// page at scroll offset p shows dot 7 - p - 1.
//
// Keyboard: Left and Right (Page Up, Page Down) turn the pages, Home and End
// go to the first and last; Tab reaches the Done button and each page dot,
// which shows its page when pressed. Escape closes the presented guide.

#include "Velmora/Screens/BaseViewController.h"
#include "Velmora/Screens/PageIndicator.h"
#include "Velmora/Screens/SafariViewExtensionGuideCell.h"

#include <adwaita.h>

G_BEGIN_DECLS
#define VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER (safari_view_extension_guide_controller_get_type())
G_DECLARE_FINAL_TYPE(SafariViewExtensionGuideController, safari_view_extension_guide_controller, VM,
    SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER, BaseViewController)
G_END_DECLS

namespace velmora::screens {

inline constexpr int guidePageCount = 7;

AdwCarousel* guideCollectionView(SafariViewExtensionGuideController*);
PageIndicator* guidePageControl(SafariViewExtensionGuideController*);
GtkButton* guideDoneButton(SafariViewExtensionGuideController*);
const char* guideTitle(SafariViewExtensionGuideController*);
SafariViewExtensionGuideCell* guideCell(SafariViewExtensionGuideController*, int item);
// Updates the indicator from the scroll position (when a scroll has ended).
void guideScrollViewDidEndDecelerating(SafariViewExtensionGuideController*);
void guideDoneButtonClick(SafariViewExtensionGuideController*);

} // namespace velmora::screens
