#include "Velmora/Updates/ExtensionFeeds.h"

#include "Velmora/Catalogue/CatalogueStore.h"
#include "Velmora/Platform/AllowList.h"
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
    if (identifier == regional || identifier == std::string(blockerIdentifierPrefix) + "custom")
        return std::nullopt;
    if (std::ranges::find(blockerIdentifiers, std::string_view(identifier)) == blockerIdentifiers.end())
        return std::nullopt;
    return identifier;
}

namespace {

// The switched-on lists feeding `identifier` whose rules file exists.
std::vector<std::pair<SafariRuleItem, std::filesystem::path>> listsFeeding(std::string_view identifier,
    const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle)
{
    std::vector<std::pair<SafariRuleItem, std::filesystem::path>> lists;
    for (CatalogueKind kind : catalogueKinds) {
        Catalogue catalogue = CatalogueStore(kind, userDefaults, bundle).effective();
        for (const SafariRuleList& group : catalogue) {
            if (extensionForGroup(kind, group.title) != identifier)
                continue;
            for (const SafariRuleItem& item : group.list) {
                std::filesystem::path file = UpdatePipeline::rulesFile(paths, item.id);
                std::error_code ignored;
                if (item.open && std::filesystem::exists(file, ignored))
                    lists.emplace_back(item, std::move(file));
            }
        }
    }
    return lists;
}

} // namespace

std::vector<std::filesystem::path> ruleFilesForExtension(std::string_view identifier,
    const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle)
{
    std::vector<std::filesystem::path> files;
    for (auto& [item, file] : listsFeeding(identifier, paths, userDefaults, bundle))
        files.push_back(std::move(file));
    return files;
}

BlockerSources blockerSources(std::string_view identifier,
    const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle)
{
    BlockerSources sources;
    for (auto& [item, file] : listsFeeding(identifier, paths, userDefaults, bundle))
        sources.lists.push_back({ item.title, std::move(file), {} });
    sources.shared = allowListSource(AllowList(userDefaults).hosts());
    return sources;
}

} // namespace velmora
