#pragma once

#include "ContentBlockerConverter/Compilation/WorkingLists.h"
#include "ContentBlockerConverter/Entries/BlockerEntry.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {

// How exception entries cancel what they name, when a compiler session
// finishes (first of its passes over a working list, before compaction):
// an exception narrows the domains of every entry whose action value (its
// selector, CSS, script or scriptlet call) it equals, and an entry left to
// apply nowhere is dropped. "$specifichide" exceptions take their domains
// from the domain-specific entries.
//
//   applyActionExceptions(std::span(parts), { &lists.selectorExceptions }, &BlockerEntry::Action::selector);
//   scripts = applyActionExceptions(std::move(scripts), { &lists.scriptExceptions }, &BlockerEntry::Action::script);
//
// The exceptions are only read, so that both finishing halves may apply
// them at once; the entries are changed where they are. The indexes here
// hold views of the exceptions, which must outlive them.

using ActionField = std::optional<std::string> BlockerEntry::Action::*;

// A set of domains looked up for every domain of long lists, most of them
// not in it: a domain of a length none of them has is turned away before it
// is hashed. Views of text that outlives the set.
class DomainSet {
public:
    DomainSet() = default;
    template <typename Domains>
    explicit DomainSet(const Domains& domains)
    {
        for (std::string_view domain : domains)
            insert(domain);
    }

    void insert(std::string_view domain)
    {
        domains_.insert(domain);
        lengths_.set(std::min(domain.size(), kLongest));
        // Every part of it up to a dot: the stems a wildcard can have for
        // it to be one of its domains.
        for (std::size_t dot = domain.find('.'); dot != std::string_view::npos; dot = domain.find('.', dot + 1))
            stems_.insert(domain.substr(0, dot + 1));
    }
    bool empty() const { return domains_.empty(); }
    bool contains(std::string_view domain) const
    {
        return lengths_.test(std::min(domain.size(), kLongest)) && domains_.contains(domain);
    }
    // Whether it names any domain of `list`. A wildcard's domains are not
    // made when this set is the smaller: a domain here is one of them when
    // it is the stem and a suffix.
    bool namesAnyOf(const DomainList& list) const
    {
        std::string made;
        return list.anyItem([&](std::string_view item, const DomainList::Suffixes* suffixes) {
            if (!suffixes)
                return contains(item);
            if (!stems_.contains(item))
                return false;
            if (domains_.size() <= suffixes->size()) {
                return std::any_of(domains_.begin(), domains_.end(), [&](std::string_view domain) {
                    return domain.starts_with(item) && suffixes->contains(domain.substr(item.size()));
                });
            }
            for (std::size_t i = 0; i < suffixes->size(); ++i) {
                made.assign(item).append((*suffixes)[i]);
                if (contains(made))
                    return true;
            }
            return false;
        });
    }
    // Removes these domains from `list`; false when none is left. A list
    // that names none of them is left as it is, wildcards unexpanded.
    bool removeFrom(DomainList& list) const
    {
        if (namesAnyOf(list))
            list.eraseIf([&](std::string_view domain) { return contains(domain); });
        return !list.empty();
    }

private:
    static constexpr std::size_t kLongest = 255; // and longer
    std::bitset<kLongest + 1> lengths_;
    std::unordered_set<std::string_view> domains_;
    std::unordered_set<std::string_view> stems_; // views of the domains
};

template <typename Item>
bool appliesNowhere(const Item& entry)
{
    const auto& trigger = entry.trigger;
    // An empty if-domain list names no site at all; the browser also rejects
    // the whole list for one, so such an entry is dropped whatever its
    // unless-domain list holds.
    if (trigger.ifDomain && trigger.ifDomain->empty())
        return true;
    const EntryActionType type = entry.action.type;
    if (!trigger.ifDomain && trigger.unlessDomain && trigger.unlessDomain->empty()) {
        return type == EntryActionType::cssDisplayNone || type == EntryActionType::cssInject || type == EntryActionType::cssExtended
            || type == EntryActionType::scriptlet || type == EntryActionType::script;
    }
    // Both lists: only the engine reads them together (script, scriptlet,
    // injected and extended style entries); the browser cannot.
    const bool forEngine = type == EntryActionType::cssInject || type == EntryActionType::cssExtended || type == EntryActionType::scriptlet
        || type == EntryActionType::script;
    return !forEngine && trigger.ifDomain && trigger.unlessDomain && !trigger.ifDomain->empty() && !trigger.unlessDomain->empty();
}

// The exceptions that cancel one action value, in the order they were
// filed. When each of them narrows an if-domain list, an item's if-domain
// list that names none of their domains is left as it is: one pass over it
// finds that, where applying them one by one would look each domain up.
struct ValueExceptions {
    std::vector<const ExceptionEntry::Trigger*> triggers;
    bool onlyIfDomains = true;
    DomainSet ifDomains; // theirs, while onlyIfDomains holds

    void add(const ExceptionEntry::Trigger& exception)
    {
        triggers.push_back(&exception);
        onlyIfDomains = onlyIfDomains && exception.ifDomain;
        if (onlyIfDomains)
            for (std::string_view domain : *exception.ifDomain)
                ifDomains.insert(domain);
    }
    bool leaveAlone(const std::optional<DomainList>& ifDomain) const
    {
        return onlyIfDomains && ifDomain && !ifDomain->empty() && !ifDomains.namesAnyOf(*ifDomain);
    }
};

// Exceptions by the action value they cancel; views of the exceptions'
// values.
using ExceptionIndex = std::unordered_map<std::string_view, ValueExceptions>;

// Scriptlet exceptions: one that names no arguments cancels every call of
// its scriptlet, one that names arguments only the call with exactly those
// ("example.org#@#+js(set, ads, false)" leaves "set, abp, false" running).
// Views of the exceptions, which must outlive it.
struct ScriptletExceptionIndex {
    ExceptionIndex byName;
    ExceptionIndex byCall; // by the whole call (scriptletParam)

    explicit ScriptletExceptionIndex(const std::vector<ExceptionEntry>& exceptions);
    bool empty() const { return byName.empty() && byCall.empty(); }
    // Applies the exceptions for this call to the scriptlet's domains.
    void apply(BlockerEntry& scriptlet) const;
};

// Applies every exception of `exceptionLists` whose `field` equals an
// item's `field` to that item's domains, then drops the items that apply
// nowhere any more. `parts` are one list, in order, each changed where it
// is. For HidingEntry and BlockerEntry items.
template <typename Item>
void applyActionExceptions(std::span<std::vector<Item>> parts, std::initializer_list<const std::vector<ExceptionEntry>*> exceptionLists,
    ActionField field);
std::vector<BlockerEntry> applyActionExceptions(std::vector<BlockerEntry> items, std::initializer_list<const std::vector<ExceptionEntry>*> exceptionLists,
    ActionField field);

std::vector<BlockerEntry> applyScriptletExceptions(std::vector<BlockerEntry> scriptlets, const std::vector<ExceptionEntry>& exceptions);

// Removes the domains of "$specifichide" exceptions from domain-specific
// entries; entries left without a domain are dropped.
std::vector<BlockerEntry> applySpecifichide(std::vector<BlockerEntry> entries, const std::vector<std::string>& domains);

} // namespace velmora
