/*
 * Rebuilds a catalogue missing from the user defaults out of the rules files on disk: it takes the
 * shipped catalogue, sets each list's switch by whether that list's file exists, and saves the
 * result.
 */
#include "Velmora/Updates/ListRecovery.h"

#include "Velmora/Catalogue/CatalogueStore.h"
#include "Velmora/Updates/UpdatePipeline.h"

#include <glib.h>

namespace velmora {

bool recoverCatalogueFromFiles(CatalogueKind kind, const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle)
{
    CatalogueStore store(kind, userDefaults, bundle);
    if (userDefaults.data(userDefaultsKey(kind)))
        return false; // stored (an undecodable copy is kept as it is, see CatalogueStore)
    std::optional<Catalogue> catalogue = store.readResource();
    if (!catalogue)
        return false;
    bool anyFile = false;
    for (SafariRuleList& group : *catalogue) {
        for (SafariRuleItem& item : group.list) {
            std::error_code ignored;
            item.open = std::filesystem::exists(UpdatePipeline::rulesFile(paths, item.id), ignored);
            anyFile = anyFile || item.open;
        }
    }
    // With no file found every switch in the copy is now off; dropping it leaves a first start
    // with the shipped switches.
    if (!anyFile)
        return false;
    g_warning("No stored catalogue %s, but lists' files on disk: the lists that have them are on again",
        std::string(userDefaultsKey(kind)).c_str());
    store.save(*catalogue);
    return true;
}

} // namespace velmora
