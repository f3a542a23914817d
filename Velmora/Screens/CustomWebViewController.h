#pragma once
// CustomWebViewController: a web page (privacy policy, terms) in a
// WebKitWebView, under a header bar with the page's title, a cancel button
// (start) and a contact button (end).
//
// When the view loads, the page at `url` is loaded (on the next main-loop
// turn) with a busy overlay. The overlay goes when the page has finished; a
// page that cannot be reached shows "label_web_laod_error". A load still
// running after the time-out (60 seconds) is stopped and reported as failed
// in the same way. An address that does not parse loads nothing.
// A "resource:///" address is one of the app's own pages: it is read from
// the app's resources and shown with their other files (its style sheet)
// beside it, so it opens without a network.
// `needShowBackButton` false removes the cancel button (the tablet's content
// column). Cancel dismisses a presented screen and then runs `dismissBlock`.

#include "Velmora/Screens/BaseViewController.h"

#include <webkit/webkit.h>

#include <functional>
#include <string>

G_BEGIN_DECLS
#define VM_TYPE_CUSTOM_WEB_VIEW_CONTROLLER (custom_web_view_controller_get_type())
G_DECLARE_FINAL_TYPE(CustomWebViewController, custom_web_view_controller, VM, CUSTOM_WEB_VIEW_CONTROLLER, BaseViewController)
G_END_DECLS

namespace velmora::screens {

inline constexpr double webPageLoadTimeout = 60.0;

void customWebSetNavTitle(CustomWebViewController*, const std::string& title);
void customWebSetUrl(CustomWebViewController*, const std::string& url);
// The shipped page when the app's resources hold it, the web address
// otherwise.
std::string shippedPageOr(std::string_view shipped, std::string_view web);
void customWebSetNeedShowBackButton(CustomWebViewController*, bool);
void customWebSetDismissBlock(CustomWebViewController*, std::function<void()>);
void customWebSetLoadTimeout(CustomWebViewController*, double seconds);

WebKitWebView* customWebView(CustomWebViewController*);
const char* customWebTitle(CustomWebViewController*);
const std::string& customWebUrl(CustomWebViewController*);
// nullptr once removed.
GtkButton* customWebCancelButton(CustomWebViewController*);
GtkButton* customWebContactButton(CustomWebViewController*);

void customWebCancelButtonClick(CustomWebViewController*);
void customWebContactUsButtonClick(CustomWebViewController*);

} // namespace velmora::screens
