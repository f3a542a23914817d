/*
 * Matches catalogue groups to extension identifiers and, in the other direction, collects the
 * rules files behind one identifier. The second function walks both catalogues and keeps a group
 * when the first function maps it to the requested identifier, so the mapping rule is written
 * once. Each call builds the stores and checks the disk anew.
 */
#include "Velmora/Updates/ExtensionFeeds.h"

#include "Velmora/Catalogue/CatalogueStore.h"
#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Updates/UpdatePipeline.h"

#include <algorithm>

namespace velmora {

std::optional<std::string> extensionForGroup(CatalogueKind kind, std::string_view groupTitle)
{
    std::string regional = std::string(blockerIdentifierPrefix) + "regional";
    if (kind == CatalogueKind::regional)
        return regional;
    std::string identifier = std::string(blockerIdentifierPrefix) + std::string(groupTitle);
    // Both names are in blockerIdentifiers, so the lookup below would accept a category group with
    // such a title.
    if (identifier == regional || identifier == std::string(blockerIdentifierPrefix) + "custom")
        return std::nullopt;
    if (std::ranges::find(blockerIdentifiers, std::string_view(identifier)) == blockerIdentifiers.end())
        return std::nullopt;
    return identifier;
}

std::vector<std::filesystem::path> ruleFilesForExtension(std::string_view identifier,
    const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle)
{
    std::vector<std::filesystem::path> files;
    for (CatalogueKind kind : catalogueKinds) {
        Catalogue catalogue = CatalogueStore(kind, userDefaults, bundle).effective();
        for (const SafariRuleList& group : catalogue) {
            // An empty optional equals no identifier, so unknown groups drop out here.
            if (extensionForGroup(kind, group.title) != identifier)
                continue;
            for (const SafariRuleItem& item : group.list) {
                std::filesystem::path file = UpdatePipeline::rulesFile(paths, item.id);
                // With an error code, a failed check counts as an absent file instead of throwing.
                std::error_code ignored;
                if (item.open && std::filesystem::exists(file, ignored))
                    files.push_back(std::move(file));
            }
        }
    }
    return files;
}

} // namespace velmora
