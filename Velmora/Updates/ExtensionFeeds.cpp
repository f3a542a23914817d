/*
 * Finds the files that feed a blocker. extensionForGroup() ties a catalogue group to a blocker,
 * listsFeeding() walks the catalogues and the custom lists along that tie, and the public
 * functions shape the outcome as rules files, as titled sources for merging or as texts for the
 * engine. The kind of file is passed in as a function from list id to path, so rules and texts are
 * picked by the same walk. The stores and the disk are read afresh on each call, so a change shows
 * the next time.
 */
#include "Velmora/Updates/ExtensionFeeds.h"

#include "Velmora/Catalogue/CatalogueStore.h"
#include "Velmora/Catalogue/CustomListStore.h"
#include "Velmora/Platform/AllowList.h"
#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Catalogue/TrustedLists.h"
#include "Velmora/Updates/SharedExceptions.h"
#include "Velmora/Updates/UpdatePipeline.h"
#include "Velmora/Updates/UserRules.h"

#include <algorithm>

namespace velmora {

std::optional<std::string> extensionForGroup(CatalogueKind kind, std::string_view groupTitle)
{
    std::string regional = std::string(blockerIdentifierPrefix) + "regional";
    // The group's title plays no part here: "westernEurope" and "general" both give the regional
    // blocker.
    if (kind == CatalogueKind::regional)
        return regional;
    std::string identifier = std::string(blockerIdentifierPrefix) + std::string(groupTitle);
    // Both are real blocker identifiers and would pass the search below, but a category group must
    // not feed them merely by its title.
    if (identifier == regional || identifier == std::string(blockerIdentifierPrefix) + "custom")
        return std::nullopt;
    // The comparison is exact, so "General" finds nothing while "general" does.
    if (std::ranges::find(blockerIdentifiers, std::string_view(identifier)) == blockerIdentifiers.end())
        return std::nullopt;
    return identifier;
}

namespace {

bool isCustom(std::string_view identifier)
{
    return identifier == std::string(blockerIdentifierPrefix) + "custom";
}

bool fileExists(const std::filesystem::path& file)
{
    std::error_code ignored;
    // With an error code the call does not throw; a path that cannot be examined counts as not
    // there.
    return std::filesystem::exists(file, ignored);
}

// The switched-on lists feeding `identifier` whose file (`fileOf`) exists.
template <typename FileOf>
std::vector<std::pair<SafariRuleItem, std::filesystem::path>> listsFeeding(std::string_view identifier,
    UserDefaults& userDefaults, const Bundle& bundle, FileOf&& fileOf)
{
    std::vector<std::pair<SafariRuleItem, std::filesystem::path>> lists;
    for (CatalogueKind kind : catalogueKinds) {
        Catalogue catalogue = CatalogueStore(kind, userDefaults, bundle).effective();
        for (const SafariRuleList& group : catalogue) {
            // A group without a blocker gives an empty optional, which equals no identifier and is
            // skipped. Groups that share a title all feed the same blocker.
            if (extensionForGroup(kind, group.title) != identifier)
                continue;
            for (const SafariRuleItem& item : group.list) {
                std::filesystem::path file = fileOf(item.id);
                // A list can be on without having its file yet; it is left out until the file
                // exists.
                if (item.open && fileExists(file))
                    lists.emplace_back(item, std::move(file));
            }
        }
    }
    // The lists added by address, after the catalogues'.
    if (isCustom(identifier)) {
        for (const SafariRuleItem& item : CustomListStore(userDefaults).lists()) {
            std::filesystem::path file = fileOf(item.id);
            if (item.open && fileExists(file))
                lists.emplace_back(item, std::move(file));
        }
    }
    return lists;
}

std::vector<std::pair<SafariRuleItem, std::filesystem::path>> listsFeeding(std::string_view identifier,
    const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle)
{
    return listsFeeding(identifier, userDefaults, bundle, [&](std::int64_t id) { return UpdatePipeline::rulesFile(paths, id); });
}

} // namespace

std::vector<std::filesystem::path> ruleFilesForExtension(std::string_view identifier,
    const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle)
{
    std::vector<std::filesystem::path> files;
    // The user's own rules come before all lists. They are no list item, so listsFeeding() does
    // not know them.
    if (isCustom(identifier) && fileExists(UserRules::rulesFile(paths)))
        files.push_back(UserRules::rulesFile(paths));
    for (auto& [item, file] : listsFeeding(identifier, paths, userDefaults, bundle))
        files.push_back(std::move(file));
    return files;
}

BlockerSources blockerSources(std::string_view identifier,
    const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle)
{
    BlockerSources sources;
    if (isCustom(identifier) && fileExists(UserRules::rulesFile(paths)))
        sources.lists.push_back({ "your own rules", UserRules::rulesFile(paths), {} });
    // Same lists and same order as in ruleFilesForExtension(); here each file keeps its title.
    for (auto& [item, file] : listsFeeding(identifier, paths, userDefaults, bundle))
        sources.lists.push_back({ item.title, std::move(file), {} });
    // Does not depend on the identifier: each blocker gets the same exceptions, with the allow
    // list after them.
    sources.shared = sharedExceptionSources(paths, userDefaults, bundle);
    for (RuleSource& allowed : allowListSource(AllowList(userDefaults).hosts()))
        sources.shared.push_back(std::move(allowed));
    return sources;
}

std::vector<EngineFeed> engineFeeds(const AppPaths& paths, UserDefaults& userDefaults, const Bundle& bundle,
    const BrowserSettings& settings)
{
    std::vector<EngineFeed> feeds;
    for (std::string_view identifier : blockerIdentifiers) {
        if (!settings.isEnabled(identifier))
            continue;
        // The engine gets the rules as the user wrote them, not the converted file used above.
        // Unless the trust setting is stored as true, they count as untrusted.
        if (isCustom(identifier) && fileExists(paths.userRules()))
            feeds.push_back({ paths.userRules(), userDefaults.boolean(UserRules::trustKey).value_or(false) });
        // Looks for text files instead of rules files, so a list may show up here and not in
        // ruleFilesForExtension(), or the reverse.
        auto texts = listsFeeding(identifier, userDefaults, bundle, [&](std::int64_t id) { return UpdatePipeline::textFile(paths, id); });
        // Trust is decided list by list, not for the blocker as a whole.
        for (auto& [item, file] : texts)
            feeds.push_back({ std::move(file), isTrustedList(item, bundle) });
    }
    return feeds;
}

} // namespace velmora
