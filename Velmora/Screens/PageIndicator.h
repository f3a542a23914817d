#pragma once
// PageIndicator: a row of dots, one per page, the current one highlighted.
// It follows the text direction: in a right-to-left layout dot 0 is on the
// right. Each dot is a small button (a focus stop named "Page N",
// selected when current); pressing one emits "dot-activated" with its index.

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define VM_TYPE_PAGE_INDICATOR (page_indicator_get_type())
G_DECLARE_FINAL_TYPE(PageIndicator, page_indicator, VM, PAGE_INDICATOR, GtkWidget)
G_END_DECLS

namespace velmora::screens {

PageIndicator* pageIndicatorNew();
void pageIndicatorSetNumberOfPages(PageIndicator*, int pages);
int pageIndicatorNumberOfPages(PageIndicator*);
void pageIndicatorSetCurrentPage(PageIndicator*, int page);
int pageIndicatorCurrentPage(PageIndicator*);
// The dot button of a page, or nullptr.
GtkWidget* pageIndicatorDot(PageIndicator*, int page);

} // namespace velmora::screens
