#pragma once
// Adding a filter list by its address, and removing it again.
//
//   CustomLists lists(services);
//   lists.add("https://example.org/list.txt", "", [](CustomLists::Added added) {
//       if (added) show(added->title); else show(added.error());
//   });
//   lists.remove(10000);
//
// add() takes http and https addresses only. It downloads the text and
// checks that it is a filter list (not a web page, not empty: the update
// pipeline's checks), converts it like any list (never trusted to run
// scripts), and only then stores it, switched on, at the end of the custom
// lists (CustomListStore) and reloads the `custom` blocker. Without a title
// the list's "! Title:" line names it, else the address's host. A failed add
// leaves no file and stores nothing. From then on the list is refreshed with
// the others (ListRefresher). Main thread; the download and conversion run
// on the global queue.

#include "Velmora/Catalogue/SafariRuleItem.h"
#include "Velmora/Platform/AppServices.h"

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace velmora {

class CustomLists {
public:
    explicit CustomLists(AppServices services) : m_services(std::move(services)) { }

    using Added = std::expected<SafariRuleItem, std::string>; // the list, or why it was not added
    void add(const std::string& address, const std::string& title, std::function<void(Added)> done);
    // Removes the list and its files and reloads the `custom` blocker; false
    // when no custom list has this id.
    bool remove(std::int64_t id);

    // The address as add() takes it, or why not ("Only http and https
    // addresses can be added.").
    static std::expected<std::string, std::string> checkAddress(std::string_view address);
    // The "! Title:" of a list's header, or nothing.
    static std::string titleOf(std::string_view listText);

private:
    AppServices m_services;
};

} // namespace velmora
