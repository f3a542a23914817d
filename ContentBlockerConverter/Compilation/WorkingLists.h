#pragma once

#include "ContentBlockerConverter/Compilation/EntryCategory.h"
#include "ContentBlockerConverter/Entries/BlockerEntry.h"
#include "ContentBlockerConverter/Rules/Rule.h"
#include "Text/Memory.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

// The entries a compiler session holds between filing and finishing.
//
// A session files each rule's entry as it comes (Compiler::Session::add):
// an entry whose category is final when filed is written out at once; the
// others wait here, in a working list (destination() says which), until
// the finishing passes apply the exceptions to them (ExceptionApplication)
// and compact element hiding (HidingCompaction). Sessions that filed the
// runs of one list are joined in line order (append) before finishing.
//
//   WorkingLists lists;
//   Destination target = destination(rule, entry, lists);
//   if (target.workingList)
//       pushPresent(*target.workingList, std::move(entry));
//   lists.append(laterSessionsLists);        // runs joined, in line order
//   auto parts = lists.takeElementHidingParts();
//
// The lists own their entries; exceptions are read by both finishing
// halves, which may run at once, and no pass changes them.

// An element-hiding entry while the compiler holds it: the four fields such
// an entry has, under the names a BlockerEntry gives them, and none of the
// others. Lists hold tens of thousands of these; a BlockerEntry is over
// five hundred bytes before its strings.
struct HidingEntry {
    struct Trigger {
        std::optional<DomainList> ifDomain;
        std::optional<std::string> urlFilter;
        std::optional<DomainList> unlessDomain;
    };
    struct Action {
        static constexpr EntryActionType type = EntryActionType::cssDisplayNone;
        std::optional<std::string> selector;
    };

    Trigger trigger;
    Action action;
};

inline bool isHidingEntry(const BlockerEntry& entry)
{
    return entry.action.type == HidingEntry::Action::type;
}

// Only for entries isHidingEntry accepts: they have no other field.
inline HidingEntry toHidingEntry(BlockerEntry&& entry)
{
    HidingEntry hiding;
    hiding.trigger.ifDomain = std::move(entry.trigger.ifDomain);
    hiding.trigger.urlFilter = std::move(entry.trigger.urlFilter);
    hiding.trigger.unlessDomain = std::move(entry.trigger.unlessDomain);
    hiding.action.selector = std::move(entry.action.selector);
    return hiding;
}

inline BlockerEntry toEntry(HidingEntry&& hiding)
{
    BlockerEntry entry;
    entry.trigger.ifDomain = std::move(hiding.trigger.ifDomain);
    entry.trigger.urlFilter = std::move(hiding.trigger.urlFilter);
    entry.trigger.unlessDomain = std::move(hiding.trigger.unlessDomain);
    entry.action.type = HidingEntry::Action::type;
    entry.action.selector = std::move(hiding.action.selector);
    return entry;
}

inline BlockerEntry toEntry(BlockerEntry&& entry)
{
    return std::move(entry);
}

// An exception entry while the compiler holds it: its domains, made whole
// and read as views by the indexes that apply it, and its action, whose
// value names what it cancels. Never written out.
struct ExceptionEntry {
    struct Trigger {
        std::optional<ExpandedDomainList> ifDomain;
        std::optional<ExpandedDomainList> unlessDomain;
    };

    Trigger trigger;
    BlockerEntry::Action action;
};

// Only for entries of the ignore-previous-rules type; their other trigger
// fields cancel nothing.
inline ExceptionEntry toExceptionEntry(BlockerEntry&& entry)
{
    ExceptionEntry exception;
    if (entry.trigger.ifDomain)
        exception.trigger.ifDomain = std::move(*entry.trigger.ifDomain).expanded();
    if (entry.trigger.unlessDomain)
        exception.trigger.unlessDomain = std::move(*entry.trigger.unlessDomain).expanded();
    exception.action = std::move(entry.action);
    return exception;
}

// Moves `list` into fresh room for `capacity` items, made present in one
// call for what it holds and the next `ahead` items, where moving into it
// and filling it would fault once a page.
template <typename Item>
void regrow(std::vector<Item>& list, std::size_t capacity, std::size_t ahead)
{
    std::vector<Item> grown;
    grown.reserve(capacity);
    memory::prefault(grown.data(), std::min(capacity, list.size() + ahead) * sizeof(Item));
    grown.insert(grown.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    list = std::move(grown);
}

// How much room ahead of a growing list is made present at once: a few
// pages, so that a short list (a run's exceptions, say) does not hold
// pages it never fills.
template <typename Item>
constexpr std::size_t kPresentStep = std::max<std::size_t>(1, (16 << 10) / sizeof(Item));

// push_back for the working lists: room is made present a step ahead of
// use, as that of element hiding is. Room never made present costs no
// memory, so the lists grow eightfold (every growth moves all entries) up
// to a size where so much unused address space might be refused; beyond
// it they double.
template <typename Item>
void pushPresent(std::vector<Item>& list, Item&& item)
{
    constexpr std::size_t kStep = kPresentStep<Item>;
    constexpr std::size_t kEightfoldUpTo = (64 << 20) / sizeof(Item);
    if (list.size() == list.capacity()) {
        const std::size_t capacity = list.capacity();
        regrow(list, std::max<std::size_t>(kStep, 8 * capacity <= kEightfoldUpTo ? 8 * capacity : 2 * capacity), kStep);
    } else if (list.size() % kStep == 0) {
        memory::prefault(list.data() + list.size(), std::min(kStep, list.capacity() - list.size()) * sizeof(Item));
    }
    list.push_back(std::move(item));
}

// Moves the items of `later` to the end of `list`, leaving `later` empty.
template <typename Item>
void appendAll(std::vector<Item>& list, std::vector<Item>&& later)
{
    if (list.empty() && list.capacity() < later.size()) {
        list = std::move(later);
        return;
    }
    if (list.capacity() - list.size() < later.size())
        regrow(list, list.size() + later.size(), later.size());
    else
        memory::prefault(list.data() + list.size(), later.size() * sizeof(Item));
    list.insert(list.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
    later = {};
}

// The entries filed by the sorting pass, waiting for the finishing passes.
struct WorkingLists {
    std::vector<HidingEntry> elementHiding;
    std::vector<BlockerEntry> cssInjects;
    std::vector<BlockerEntry> extendedCss;
    std::vector<BlockerEntry> scripts;
    std::vector<BlockerEntry> scriptlets;
    std::vector<ExceptionEntry> selectorExceptions;
    std::vector<ExceptionEntry> cssExceptions;
    std::vector<ExceptionEntry> scriptExceptions;
    std::vector<ExceptionEntry> scriptletExceptions;
    std::vector<std::string> specifichideDomains;

    // Later sessions' parts of the lists a single pass reads, in order,
    // left for that pass to take (append).
    std::vector<std::vector<HidingEntry>> laterElementHiding;
    std::vector<std::vector<BlockerEntry>> laterCssInjects;
    std::vector<std::vector<BlockerEntry>> laterExtendedCss;
    std::vector<std::vector<BlockerEntry>> laterScripts;
    std::vector<std::vector<BlockerEntry>> laterScriptlets;

    // Takes what the `later` lists hold after what these hold, in their
    // order; they are left empty. The exceptions are joined now, each list
    // sized once for all of them; the lists one pass reads are handed over
    // whole as parts, for that pass to take on whichever thread runs it.
    void append(std::span<WorkingLists* const> later);
    // The element-hiding entries in their parts, in order, each left where
    // it was filed; these lists no longer hold them.
    std::vector<std::vector<HidingEntry>> takeElementHidingParts();
    // Joins the parts of the advanced lists, for the pass that reads them.
    void joinAdvancedParts();
};

// Where the sorting pass files an entry: a category whose entries are final
// as filed, or a working list for the later passes (one of exceptions, for
// an exception that cancels entries there); none means dropped.
struct Destination {
    std::optional<EntryCategory> category = std::nullopt;
    std::vector<BlockerEntry>* workingList = nullptr;
    std::vector<ExceptionEntry>* exceptionList = nullptr;
};

// Where an entry of `rule` goes, by its action type; an element-hiding
// entry is filed as a HidingEntry before this is asked.
Destination destination(const Rule& rule, const BlockerEntry& entry, WorkingLists& lists);

} // namespace velmora
