/*
 * Takes a filter list from an address to a stored, working list, and back out again. An add passes
 * the address check, a duplicate check against the store, the download, the conversion and last
 * the save, and each step starts only when the one before it succeeded. The item is filled in
 * along the way and handed by value from callback to callback. Removal takes the list out of the
 * store first and then clears up what hangs on it.
 */
#include "Velmora/Updates/CustomLists.h"

#include "Velmora/Catalogue/CustomListStore.h"
#include "Velmora/Platform/AtomicFile.h"
#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Platform/Localization.h"
#include "Velmora/Platform/MainQueue.h"
#include "Velmora/Updates/ListRefresher.h"
#include "Velmora/Updates/UpdatePipeline.h"

#include <glib.h>

#include <memory>

namespace velmora {
namespace {

const std::string customBlocker = std::string(blockerIdentifierPrefix) + "custom";

std::string trimmed(std::string_view text)
{
    std::size_t start = text.find_first_not_of(" \t\r");
    std::size_t end = text.find_last_not_of(" \t\r");
    // For blank text the search gives npos, and substr() from npos would throw; hence the separate
    // empty result.
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start, end - start + 1));
}

std::string hostOf(const std::string& address)
{
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    // The host belongs to the GUri, so it is copied into the string before the unref.
    std::string host = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : address;
    if (uri)
        g_uri_unref(uri);
    return host;
}

} // namespace

std::expected<std::string, std::string> CustomLists::checkAddress(std::string_view address)
{
    std::string text = trimmed(address);
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    bool web = uri && (g_strcmp0(g_uri_get_scheme(uri), "http") == 0 || g_strcmp0(g_uri_get_scheme(uri), "https") == 0)
        && g_uri_get_host(uri) && *g_uri_get_host(uri);
    if (uri)
        g_uri_unref(uri);
    if (!web)
        return std::unexpected(localized("label_custom_list_bad_address"));
    return text;
}

std::string CustomLists::titleOf(std::string_view listText)
{
    for (int lines = 0; !listText.empty() && lines < 64; ++lines) {
        std::size_t end = listText.find('\n');
        std::string line = trimmed(listText.substr(0, end));
        // A last line without a newline leaves an empty view, which ends the loop.
        listText = end == std::string_view::npos ? std::string_view {} : listText.substr(end + 1);
        if (line.empty() || line.front() == '[')
            continue;
        // The first line that is no comment ends the header; a title further down does not count.
        if (line.front() != '!')
            break;
        std::string comment = trimmed(std::string_view(line).substr(1));
        // The 6 is the length of "title:". From "Title: My list" the rest is " My list", trimmed
        // to "My list".
        if (g_ascii_strncasecmp(comment.c_str(), "title:", 6) == 0) {
            std::string title = trimmed(std::string_view(comment).substr(6));
            // Shown in a row: one line, not too long.
            return title.size() > 120 ? title.substr(0, 120) : title;
        }
    }
    return {};
}

void CustomLists::add(const std::string& address, const std::string& title, std::function<void(Added)> done)
{
    auto finish = [done](Added added) { runOnMainQueue([done, added = std::move(added)] { done(added); }); };
    auto checked = checkAddress(address);
    if (!checked) {
        finish(std::unexpected(checked.error()));
        return;
    }
    CustomListStore store(m_services.userDefaults());
    for (const SafariRuleItem& existing : store.lists()) {
        if (existing.url == *checked) {
            finish(std::unexpected(localized("label_custom_list_exists")));
            return;
        }
    }
    SafariRuleItem item;
    item.id = store.nextId();
    item.title = trimmed(title);
    item.description = *checked;
    item.url = *checked;
    item.name = "custom-" + std::to_string(item.id);
    // The host stands in until the text is there; it stays when the text names no title.
    if (item.title.empty())
        item.title = hostOf(item.url);

    UpdatePipeline pipeline(m_services);
    AppServices services = m_services;
    // Noted separately, because item.title is filled by now in either case.
    bool titled = !trimmed(title).empty();
    pipeline.downloadRule(item, [pipeline, services, item, titled, done](StepResult text) mutable {
        if (!text) {
            // Nothing is stored yet at this point, so clearing the files undoes the whole add.
            UpdatePipeline::removeListFiles(services.paths(), item.id);
            done(std::unexpected(text.error().reason));
            return;
        }
        if (!titled) {
            if (std::string named = titleOf(readWholeFile(*text).value_or("")); !named.empty())
                item.title = named;
        }
        runOnGlobalQueue([pipeline, services, item, textFile = *text, done] {
            pipeline.convertRule(textFile, item, [services, item, done](StepResult rules) mutable {
                if (!rules) {
                    UpdatePipeline::removeListFiles(services.paths(), item.id);
                    done(std::unexpected(rules.error().reason));
                    return;
                }
                CustomListStore store(services.userDefaults());
                // The store is read again, as other lists may have come or gone during the
                // download; saving an older copy would undo those changes.
                std::vector<SafariRuleItem> lists = store.lists();
                item.open = true;
                lists.push_back(item);
                store.save(lists);
                // The blocker's files are looked up through the stored lists, so the reload must
                // follow the save.
                services.contentBlockerManager().reload(customBlocker);
                done(item);
            });
        });
    });
}

bool CustomLists::remove(std::int64_t id)
{
    CustomListStore store(m_services.userDefaults());
    std::vector<SafariRuleItem> lists = store.lists();
    // An unknown id leaves the store, the files and the blocker untouched.
    if (std::erase_if(lists, [id](const SafariRuleItem& item) { return item.id == id; }) == 0)
        return false;
    store.save(lists);
    // Cancelled before the files are deleted; the other way round, a refresh still running could
    // write them again.
    ListRefresher::shared(m_services)->cancelList(id);
    UpdatePipeline::removeListFiles(m_services.paths(), id);
    m_services.contentBlockerManager().reload(customBlocker);
    return true;
}

} // namespace velmora
