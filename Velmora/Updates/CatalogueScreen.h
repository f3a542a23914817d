#pragma once
// What a catalogue screen shows for its controller: the GTK screens draw it,
// the command line prints it, tests record it. Called on the main thread.

#include "Velmora/Catalogue/SafariRuleItem.h"

#include <functional>
#include <string>

namespace velmora {

class CatalogueScreen {
public:
    virtual ~CatalogueScreen() = default;
    virtual void showLoading(bool onWindow) = 0;
    virtual void hideHud(bool animated) = 0;          // hide the overlay in `hud` and clear it
    virtual void showError(const std::string& text, bool onWindow, double delay) = 0;
    virtual void showSuccess(const std::string& text, bool onWindow, double delay) = 0;
    virtual void reloadRow(int section, int row) = 0; // automatic row animation
    virtual void reloadTable() = 0;
    // The one-time check alert; the screen calls viewGuideBlock(false) for "got it" and
    // viewGuideBlock(true) for "view guide", after dismissing the alert.
    virtual void presentCheckAlert(std::function<void(bool openGuide)> viewGuideBlock) = 0;
    virtual void presentGuide(bool fullScreen) = 0;   // the enabling guide in a new navigation stack
    // One list of a refresh has finished (downloaded and converted, or
    // failed). Screens need not show it; the command line prints a line.
    virtual void listUpdated(const SafariRuleItem& item, bool succeeded) { (void)item; (void)succeeded; }
    // The list at this position has new files (any refresh, also one this
    // screen did not start): its row shows when it was updated and how many
    // rules it holds.
    virtual void listStatusChanged(int section, int row) { (void)section; (void)row; }
};

} // namespace velmora
