#include "ContentBlockerConverter/Compilation/Compiler.h"

#include "Text/Memory.h"

#include "ContentBlockerConverter/Entries/SharedUrlFilters.h"
#include "ContentBlockerConverter/NetworkRules/NetworkRuleParser.h"
#include "ContentBlockerConverter/Support/Logger.h"

#include <algorithm>
#include <bitset>
#include <cassert>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace velmora {
namespace {

// Hiding entries merged into one entry at most.
constexpr std::size_t kChunkSize = 250;

using ActionField = std::optional<std::string> BlockerEntry::Action::*;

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

bool isHidingEntry(const BlockerEntry& entry)
{
    return entry.action.type == HidingEntry::Action::type;
}

// Only for entries isHidingEntry accepts: they have no other field.
HidingEntry toHidingEntry(BlockerEntry&& entry)
{
    HidingEntry hiding;
    hiding.trigger.ifDomain = std::move(entry.trigger.ifDomain);
    hiding.trigger.urlFilter = std::move(entry.trigger.urlFilter);
    hiding.trigger.unlessDomain = std::move(entry.trigger.unlessDomain);
    hiding.action.selector = std::move(entry.action.selector);
    return hiding;
}

BlockerEntry toEntry(HidingEntry&& hiding)
{
    BlockerEntry entry;
    entry.trigger.ifDomain = std::move(hiding.trigger.ifDomain);
    entry.trigger.urlFilter = std::move(hiding.trigger.urlFilter);
    entry.trigger.unlessDomain = std::move(hiding.trigger.unlessDomain);
    entry.action.type = HidingEntry::Action::type;
    entry.action.selector = std::move(hiding.action.selector);
    return entry;
}

BlockerEntry toEntry(BlockerEntry&& entry)
{
    return std::move(entry);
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

// Entries collected by the sorting pass before post-processing.
struct WorkingLists {
    std::vector<HidingEntry> elementHiding;
    std::vector<BlockerEntry> cssInjects;
    std::vector<BlockerEntry> extendedCss;
    std::vector<BlockerEntry> scripts;
    std::vector<BlockerEntry> scriptlets;
    std::vector<BlockerEntry> selectorExceptions;
    std::vector<BlockerEntry> cssExceptions;
    std::vector<BlockerEntry> scriptExceptions;
    std::vector<BlockerEntry> scriptletExceptions;
    std::vector<std::string> specifichideDomains;

    // Later sessions' parts of the lists a single pass reads, in order,
    // left for that pass to take (Session::append).
    std::vector<std::vector<HidingEntry>> laterElementHiding;
    std::vector<std::vector<BlockerEntry>> laterCssInjects;
    std::vector<std::vector<BlockerEntry>> laterExtendedCss;
    std::vector<std::vector<BlockerEntry>> laterScripts;
    std::vector<std::vector<BlockerEntry>> laterScriptlets;
};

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

// One of an item's domain lists while exceptions are applied to it.
// Removed domains are only marked until finish(), and a long list is looked
// up through a hash index, so that an item with many domains meeting
// exceptions with many domains costs linear time, not their product.
class DomainListEditor {
public:
    explicit DomainListEditor(std::optional<DomainList>& list)
        : list_(expanded(list))
        , live_(list ? list->size() : 0)
    {
    }

    bool isPresent() const { return list_.has_value(); }
    bool isPresentAndNotEmpty() const { return list_ && live_ > 0; }

    bool contains(std::string_view domain)
    {
        if (!list_)
            return false;
        if (indexed())
            return index_.contains(domain);
        for (std::size_t i = 0; i < list_->size(); ++i)
            if (!isRemoved(i) && (*list_)[i] == domain)
                return true;
        return false;
    }

    void removeAll(std::string_view domain)
    {
        if (!list_)
            return;
        if (indexed()) {
            auto it = index_.find(domain);
            if (it == index_.end())
                return;
            for (std::size_t position = it->second; position != kNone; position = next_[position])
                markRemoved(position);
            index_.erase(it);
            return;
        }
        for (std::size_t i = 0; i < list_->size(); ++i)
            if (!isRemoved(i) && (*list_)[i] == domain)
                markRemoved(i);
    }

    void append(std::string_view domain)
    {
        if (!list_)
            list_.emplace();
        const char* text = list_->text().data();
        list_->push_back(domain);
        ++live_;
        if (!removed_.empty())
            removed_.push_back(false);
        if (!isIndexed_)
            return;
        // The index holds views of the list's text: when the text moved,
        // it is built anew.
        if (list_->text().data() != text) {
            reindex();
        } else {
            next_.push_back(kNone);
            link(list_->size() - 1);
        }
    }

    // The list becomes present and empty.
    void clear()
    {
        list_.emplace();
        live_ = 0;
        removed_.clear();
        index_.clear();
        next_.clear();
        isIndexed_ = false;
    }

    // Drops the marked domains, keeping the order of the others.
    void finish()
    {
        if (!list_ || removed_.empty() || live_ == list_->size())
            return;
        list_->eraseIfAt([&](std::size_t i, std::string_view) { return bool(removed_[i]); });
    }

private:
    static std::optional<DomainList>& expanded(std::optional<DomainList>& list)
    {
        if (list)
            list->expandWildcards();
        return list;
    }

    // Short lists are scanned; an index pays off only for long ones, and
    // only once they are looked up often: building it hashes every domain,
    // which costs more than a few scans (most items meet one exception).
    // The scans before it are bounded, so the time stays linear.
    static constexpr std::size_t kIndexThreshold = 16;
    static constexpr std::size_t kScansBeforeIndex = 8;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    bool indexed()
    {
        if (!isIndexed_ && list_->size() > kIndexThreshold && ++scans_ > kScansBeforeIndex) {
            reindex();
            isIndexed_ = true;
        }
        return isIndexed_;
    }
    // Indexes every domain not removed; positions of one domain are
    // chained through next_.
    void reindex()
    {
        index_.clear();
        next_.assign(list_->size(), kNone);
        for (std::size_t i = 0; i < list_->size(); ++i)
            if (!isRemoved(i))
                link(i);
    }
    void link(std::size_t position)
    {
        auto [it, inserted] = index_.try_emplace((*list_)[position], position);
        if (!inserted) {
            next_[position] = it->second;
            it->second = position;
        }
    }
    bool isRemoved(std::size_t i) const { return !removed_.empty() && removed_[i]; }
    void markRemoved(std::size_t i)
    {
        if (removed_.empty())
            removed_.assign(list_->size(), false);
        removed_[i] = true;
        --live_;
    }

    std::optional<DomainList>& list_;
    std::size_t live_;
    std::vector<bool> removed_;
    // A domain's latest position; views of the list's text.
    std::unordered_map<std::string_view, std::size_t> index_;
    std::vector<std::size_t> next_;
    std::size_t scans_ = 0;
    bool isIndexed_ = false;
};

// Narrows an item's domains by the domains of one exception.
void applyExceptionDomains(const BlockerEntry::Trigger& exception, DomainListEditor& ifDomain, DomainListEditor& unlessDomain)
{
    auto apply = [&](const DomainList& exceptionDomains, DomainListEditor& before) {
        // Whether the list the domains are compared with had domains before
        // this exception. Testing the live list instead of a copy is the same:
        // within one exception it only loses domains already handled.
        const bool listed = before.isPresentAndNotEmpty();
        for (std::string_view domain : exceptionDomains) {
            if (listed) {
                if (!before.contains(domain))
                    continue;
                (ifDomain.isPresent() ? ifDomain : unlessDomain).removeAll(domain);
            } else {
                unlessDomain.append(domain);
            }
        }
    };
    if (exception.ifDomain)
        apply(*exception.ifDomain, ifDomain);
    else if (exception.unlessDomain)
        apply(*exception.unlessDomain, unlessDomain);
    else
        ifDomain.clear();
}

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

const std::optional<std::string>& actionValue(const BlockerEntry& item, ActionField field)
{
    return item.action.*field;
}

// Hiding entries are only ever matched on their selector.
const std::optional<std::string>& actionValue(const HidingEntry& item, ActionField)
{
    return item.action.selector;
}

// The exceptions that cancel one action value, in the order they were
// filed. When each of them narrows an if-domain list, an item's if-domain
// list that names none of their domains is left as it is: one pass over it
// finds that, where applying them one by one would look each domain up.
struct ValueExceptions {
    std::vector<const BlockerEntry::Trigger*> triggers;
    bool onlyIfDomains = true;
    DomainSet ifDomains; // theirs, while onlyIfDomains holds

    void add(const BlockerEntry::Trigger& exception)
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

ExceptionIndex indexExceptions(std::initializer_list<const std::vector<BlockerEntry>*> exceptionLists, ActionField field)
{
    ExceptionIndex index;
    for (const auto* list : exceptionLists)
        for (const BlockerEntry& exception : *list)
            if (const auto& value = exception.action.*field)
                index[*value].add(exception.trigger);
    return index;
}

// Applies the exceptions of `index` filed under `value` to the item's domains.
template <typename Item>
void applyExceptions(Item& item, const ExceptionIndex& index, std::string_view value)
{
    auto it = index.find(value);
    if (it == index.end() || it->second.leaveAlone(item.trigger.ifDomain))
        return;
    DomainListEditor ifDomain(item.trigger.ifDomain);
    DomainListEditor unlessDomain(item.trigger.unlessDomain);
    for (const BlockerEntry::Trigger* exception : it->second.triggers)
        applyExceptionDomains(*exception, ifDomain, unlessDomain);
    ifDomain.finish();
    unlessDomain.finish();
}

// Applies the exceptions of `index` whose value equals the item's `field`
// to the item's domains.
template <typename Item>
void applyExceptions(Item& item, const ExceptionIndex& index, ActionField field)
{
    if (const auto& value = actionValue(item, field))
        applyExceptions(item, index, std::string_view(*value));
}

// Applies every exception whose `field` equals an item's `field` to that
// item's domains, then drops the items that apply nowhere any more. `parts`
// are one list, in order, each changed where it is.
template <typename Item>
void applyActionExceptions(std::span<std::vector<Item>> parts, std::initializer_list<const std::vector<BlockerEntry>*> exceptionLists,
    ActionField field)
{
    const ExceptionIndex index = indexExceptions(exceptionLists, field);
    if (index.empty())
        return;
    for (std::vector<Item>& items : parts) {
        for (Item& item : items)
            applyExceptions(item, index, field);
        std::erase_if(items, appliesNowhere<Item>);
    }
}

template <typename Item>
std::vector<Item> applyActionExceptions(std::vector<Item> items, std::initializer_list<const std::vector<BlockerEntry>*> exceptionLists, ActionField field)
{
    applyActionExceptions(std::span(&items, 1), exceptionLists, field);
    return items;
}

// Scriptlet exceptions: one that names no arguments cancels every call of
// its scriptlet, one that names arguments only the call with exactly those
// ("example.org#@#+js(set, ads, false)" leaves "set, abp, false" running).
struct ScriptletExceptionIndex {
    ExceptionIndex byName;
    ExceptionIndex byCall; // by the whole call (scriptletParam)

    explicit ScriptletExceptionIndex(const std::vector<BlockerEntry>& exceptions)
    {
        for (const BlockerEntry& exception : exceptions) {
            const auto& name = exception.action.scriptlet;
            const auto& call = exception.action.scriptletParam;
            if (call && !call->ends_with(kCallWithoutArguments))
                byCall[*call].add(exception.trigger);
            else if (name)
                byName[*name].add(exception.trigger);
        }
    }
    bool empty() const { return byName.empty() && byCall.empty(); }

    void apply(BlockerEntry& scriptlet) const
    {
        if (scriptlet.action.scriptlet)
            applyExceptions(scriptlet, byName, std::string_view(*scriptlet.action.scriptlet));
        if (scriptlet.action.scriptletParam && !byCall.empty())
            applyExceptions(scriptlet, byCall, std::string_view(*scriptlet.action.scriptletParam));
    }

private:
    // How the scriptlet parser ends the description of a call without arguments.
    static constexpr std::string_view kCallWithoutArguments = ",\"args\":[]}";
};

std::vector<BlockerEntry> applyScriptletExceptions(std::vector<BlockerEntry> scriptlets, const std::vector<BlockerEntry>& exceptions)
{
    const ScriptletExceptionIndex index(exceptions);
    if (index.empty())
        return scriptlets;
    for (BlockerEntry& scriptlet : scriptlets)
        index.apply(scriptlet);
    std::erase_if(scriptlets, appliesNowhere<BlockerEntry>);
    return scriptlets;
}

struct CssSplit {
    std::vector<BlockerEntry> wide;
    std::vector<BlockerEntry> genericDomainSensitive;
};

BlockerEntry hidingEntry(std::string urlFilter, std::string selector)
{
    BlockerEntry entry;
    entry.trigger.urlFilter = std::move(urlFilter);
    entry.action.type = EntryActionType::cssDisplayNone;
    entry.action.selector = std::move(selector);
    return entry;
}

// Splits hiding entries by their domains; generic selectors that apply on
// every page are merged, 250 to an entry (left out when `keepWide` is false).
// The domain-sensitive entries stay where they are, in `parts` (one list in
// order), so that the largest part is never moved or held twice.
template <typename Item>
CssSplit compactCssRules(std::span<std::vector<Item>> parts, bool keepWide)
{
    CssSplit split;
    std::string selectors;
    std::size_t collected = 0;
    auto flush = [&] {
        split.wide.push_back(hidingEntry(".*", std::move(selectors)));
        selectors.clear();
        collected = 0;
    };
    for (std::vector<Item>& entries : parts) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Item& entry = entries[i];
            if (entry.trigger.ifDomain) {
                if (kept != i)
                    entries[kept] = std::move(entry);
                ++kept;
            } else if (entry.trigger.unlessDomain) {
                split.genericDomainSensitive.push_back(toEntry(std::move(entry)));
            } else if (!keepWide) {
                continue;
            } else if (entry.action.selector && entry.trigger.urlFilter == ".*") {
                if (collected > 0)
                    selectors.append(", ");
                selectors.append(*entry.action.selector);
                if (++collected == kChunkSize)
                    flush();
            } else {
                split.wide.push_back(toEntry(std::move(entry)));
            }
        }
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
    }
    if (collected > 0)
        flush();
    return split;
}

enum class DomainForm { ifDomain, unlessDomain };

struct ViewPairHash {
    std::size_t operator()(const std::pair<std::string_view, std::string_view>& key) const
    {
        const std::size_t first = std::hash<std::string_view> {}(key.first);
        return first ^ (std::hash<std::string_view> {}(key.second) + 0x9e3779b97f4a7c15ull + (first << 6) + (first >> 2));
    }
};

// Where the entries of one finished category go, in order: straight into
// its written text, so that the category is never held as entries. Entries
// may lose the domains of "$specifichide" exceptions on the way; one left
// without a domain is dropped.
class CategoryOutput {
public:
    explicit CategoryOutput(EncodedEntries& written, const DomainSet* specifichideDomains = nullptr)
        : written_(written), specifichideDomains_(specifichideDomains)
    {
    }

    void add(BlockerEntry&& entry)
    {
        if (specifichideDomains_ && entry.trigger.ifDomain && !specifichideDomains_->removeFrom(*entry.trigger.ifDomain))
            return;
        written_.append(entry);
    }

private:
    EncodedEntries& written_;
    const DomainSet* specifichideDomains_;
};

// Merges hiding entries that apply to one and the same domain (and the same
// url filter, so a rule limited to a path never spreads to the whole site).
// Groups are emitted in order of first appearance, for reproducible output.
// Groups refer to entries by index, so no entry is moved twice.
template <typename Item>
void compactDomainCssRules(std::span<std::vector<Item>> parts, DomainForm form, CategoryOutput&& output)
{
    // The entries of all parts, in order, where they are.
    std::vector<Item*> entries;
    std::size_t count = 0;
    for (const std::vector<Item>& part : parts)
        count += part.size();
    entries.reserve(count);
    for (std::vector<Item>& part : parts)
        for (Item& entry : part)
            entries.push_back(&entry);

    struct Group {
        std::string_view domain;
        std::string_view urlFilter;
        std::vector<std::size_t> members;
    };
    std::vector<std::size_t> ungrouped;
    std::vector<Group> groups;
    std::unordered_map<std::pair<std::string_view, std::string_view>, std::size_t, ViewPairHash> groupIndex;

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& trigger = entries[i]->trigger;
        std::optional<std::string_view> domain;
        if (trigger.ifDomain && trigger.ifDomain->size() == 1)
            domain = trigger.ifDomain->front();
        else if (!trigger.ifDomain && trigger.unlessDomain && trigger.unlessDomain->size() == 1)
            domain = trigger.unlessDomain->front();
        if (!domain) {
            ungrouped.push_back(i);
            continue;
        }
        const std::string_view urlFilter = trigger.urlFilter ? std::string_view(*trigger.urlFilter) : std::string_view();
        auto [it, inserted] = groupIndex.try_emplace({ *domain, urlFilter }, groups.size());
        if (inserted)
            groups.push_back(Group { *domain, urlFilter, {} });
        groups[it->second].members.push_back(i);
    }

    for (std::size_t i : ungrouped)
        output.add(toEntry(std::move(*entries[i])));

    for (const Group& group : groups) {
        if (group.members.size() == 1) {
            output.add(toEntry(std::move(*entries[group.members.front()])));
            continue;
        }
        for (std::size_t start = 0; start < group.members.size(); start += kChunkSize) {
            std::size_t end = std::min(start + kChunkSize, group.members.size());
            std::string selectors;
            bool first = true;
            for (std::size_t i = start; i < end; ++i) {
                const auto& selector = entries[group.members[i]]->action.selector;
                if (!selector)
                    continue;
                if (!first)
                    selectors.append(", ");
                selectors.append(*selector);
                first = false;
            }
            BlockerEntry merged = hidingEntry(std::string(group.urlFilter), std::move(selectors));
            if (form == DomainForm::ifDomain)
                merged.trigger.ifDomain = DomainList { group.domain };
            else
                merged.trigger.unlessDomain = DomainList { group.domain };
            output.add(std::move(merged));
        }
    }
}

// Removes the domains of "$specifichide" exceptions from domain-specific
// entries; entries left without a domain are dropped.
std::vector<BlockerEntry> applySpecifichide(std::vector<BlockerEntry> entries, const std::vector<std::string>& domains)
{
    if (domains.empty())
        return entries;
    const DomainSet removed(domains);
    std::erase_if(entries, [&](BlockerEntry& entry) { return entry.trigger.ifDomain && !removed.removeFrom(*entry.trigger.ifDomain); });
    return entries;
}

// The category of an exception for requests or pages.
EntryCategory exceptionCategory(const Rule& rule)
{
    const NetworkRule* network = rule.asNetworkRule();
    if (!network)
        return EntryCategory::other;
    switch (network->enabledOptions.rawValue) {
    case Option::elemhide: return EntryCategory::cssElemhide;
    case Option::jsinject: return EntryCategory::scriptJsInjectExceptions;
    case Option::generichide: return EntryCategory::cssBlockingGenericHideExceptions;
    default: break;
    }
    if (network->isImportant)
        return EntryCategory::importantExceptions;
    if (network->isDocumentWhiteList)
        return EntryCategory::documentExceptions;
    return EntryCategory::other;
}

bool isPresentAndNotEmpty(const std::optional<std::string>& value)
{
    return value && !value->empty();
}

// Where the sorting pass files an entry: a category whose entries are final
// as filed, or a working list for the later passes; neither means dropped.
struct Destination {
    std::optional<EntryCategory> category = std::nullopt;
    std::vector<BlockerEntry>* workingList = nullptr;
};

// Where an entry goes, by its action type.
Destination destination(const Rule& rule, const BlockerEntry& entry, WorkingLists& lists)
{
    switch (entry.action.type) {
    case EntryActionType::block:
        return { .category = rule.isImportant ? EntryCategory::important : EntryCategory::urlBlocking };
    case EntryActionType::cssDisplayNone: // filed as HidingEntry before this
        return {};
    case EntryActionType::cssInject:
        return { .workingList = &lists.cssInjects };
    case EntryActionType::cssExtended:
        return { .workingList = &lists.extendedCss };
    case EntryActionType::scriptlet:
        return { .workingList = &lists.scriptlets };
    case EntryActionType::script:
        return { .workingList = &lists.scripts };
    case EntryActionType::ignorePreviousRules:
        break;
    }
    if (rule.isScriptlet)
        return { .workingList = &lists.scriptletExceptions };
    if (rule.isScript)
        return { .workingList = &lists.scriptExceptions };
    if (isPresentAndNotEmpty(entry.action.selector))
        return { .workingList = &lists.selectorExceptions };
    if (isPresentAndNotEmpty(entry.action.css))
        return { .workingList = &lists.cssExceptions };
    return { .category = exceptionCategory(rule) };
}

} // namespace

namespace {

// The entry of one rule, or why there is none; nothing for a rule the
// compiler leaves out (a "$specifichide" exception for a whole site, whose
// domain is collected instead, and scripts without advanced blocking).
std::optional<EntryResult> convertRule(const BlockerEntryFactory& factory, Rule& rule, WorkingLists& lists)
{
    if (NetworkRule* network = rule.asNetworkRule()) {
        if (network->enabledOptions.contains(Option::specifichide)) {
            auto info = NetworkRuleParser::extractDomain(network->urlRuleText);
            if (!info.domain.empty() && !info.hasPathAfterHost) {
                lists.specifichideDomains.push_back(std::string("*").append(info.domain));
                return std::nullopt;
            }
        }
        return factory.convertExpiringNetworkRule(*network);
    }
    const CosmeticRule& cosmetic = *rule.asCosmeticRule();
    if (!factory.advancedBlockingEnabled()) {
        if (cosmetic.isScript || cosmetic.isScriptlet)
            return std::nullopt;
        return factory.convertCssRule(cosmetic);
    }
    if (cosmetic.isScriptlet)
        return factory.convertScriptletRule(cosmetic);
    if (cosmetic.isScript)
        return factory.convertScriptRule(cosmetic);
    return factory.convertCssRule(cosmetic);
}

std::string failureLogLine(const Rule& rule, const ConversionError& error)
{
    return "(BlockerEntryFactory) - Unexpected error: " + error.description() + " while converting " + rule.ruleText;
}

// The passes over the regular element-hiding entries: exceptions,
// compaction, specifichide. The wide entries stay entries (they are few);
// the domain-sensitive ones are written as they are made. False when
// cancelled.
bool finishHiding(StreamedCompilation& result, WorkingLists& lists, bool optimize, const CancellationHandle* progress)
{
    using enum EntryCategory;
    if (isCancelled(progress))
        return false;
    // The sessions' parts of the list, each worked on where it is.
    std::vector<std::vector<HidingEntry>> parts;
    parts.reserve(1 + lists.laterElementHiding.size());
    parts.push_back(std::move(lists.elementHiding));
    for (std::vector<HidingEntry>& part : lists.laterElementHiding)
        parts.push_back(std::move(part));
    lists.laterElementHiding.clear();
    applyActionExceptions(std::span(parts), { &lists.selectorExceptions }, &BlockerEntry::Action::selector);
    CssSplit hiding = compactCssRules(std::span(parts), !optimize);
    if (!optimize)
        result.lists.entries[cssBlockingWide] = std::move(hiding.wide);
    compactDomainCssRules(std::span(&hiding.genericDomainSensitive, 1), DomainForm::unlessDomain,
        CategoryOutput(result.written[cssBlockingGenericDomainSensitive]));

    if (isCancelled(progress))
        return false;
    const DomainSet specifichideDomains(lists.specifichideDomains);
    compactDomainCssRules(std::span(parts), DomainForm::ifDomain,
        CategoryOutput(result.written[cssBlockingDomainSensitive], specifichideDomains.empty() ? nullptr : &specifichideDomains));
    return !isCancelled(progress);
}

// The same passes over the advanced lists: extended CSS, CSS injections,
// scripts and scriptlets. False when cancelled.
bool finishAdvanced(CompilationResult& result, WorkingLists& lists, bool optimize, const CancellationHandle* progress)
{
    const auto& cssField = &BlockerEntry::Action::css;
    using enum EntryCategory;
    std::vector<BlockerEntry> extended
        = applyActionExceptions(std::move(lists.extendedCss), { &lists.selectorExceptions, &lists.cssExceptions }, cssField);
    CssSplit split = compactCssRules(std::span(&extended, 1), !optimize);
    if (!optimize)
        result.entries[extendedCssBlockingWide] = std::move(split.wide);
    result.entries[extendedCssBlockingGenericDomainSensitive] = std::move(split.genericDomainSensitive);
    result.entries[extendedCssBlockingDomainSensitive] = std::move(extended);

    if (isCancelled(progress))
        return false;
    result.entries[extendedCssBlockingDomainSensitive] = applySpecifichide(std::move(result.entries[extendedCssBlockingDomainSensitive]), lists.specifichideDomains);

    if (isCancelled(progress))
        return false;
    result.entries[cssInjects] = applyActionExceptions(std::move(lists.cssInjects), { &lists.selectorExceptions, &lists.cssExceptions }, cssField);

    if (isCancelled(progress))
        return false;
    result.entries[cssInjects] = applySpecifichide(std::move(result.entries[cssInjects]), lists.specifichideDomains);

    if (isCancelled(progress))
        return false;
    result.entries[script] = applyActionExceptions(std::move(lists.scripts), { &lists.scriptExceptions }, &BlockerEntry::Action::script);
    result.entries[scriptlets] = applyScriptletExceptions(std::move(lists.scriptlets), lists.scriptletExceptions);
    return !isCancelled(progress);
}

} // namespace

class Compiler::ScriptletExceptions {
public:
    explicit ScriptletExceptions(std::vector<BlockerEntry> exceptions)
        : exceptions_(std::move(exceptions))
        , index_(exceptions_)
    {
    }
    ScriptletExceptions(const ScriptletExceptions&) = delete;
    ScriptletExceptions& operator=(const ScriptletExceptions&) = delete;

    // What finishAdvanced() does to a scriptlet entry: false when it is
    // dropped. As there, an entry is only dropped for applying nowhere when
    // the list has scriptlet exceptions at all.
    bool finish(BlockerEntry& scriptlet) const
    {
        if (index_.empty())
            return true;
        index_.apply(scriptlet);
        return !appliesNowhere(scriptlet);
    }

private:
    std::vector<BlockerEntry> exceptions_;
    ScriptletExceptionIndex index_; // views into exceptions_
};

struct Compiler::Session::State {
    State(const Compiler& compiler, FailureObserver observer)
        : compiler(compiler), observer(std::move(observer))
    {
    }

    struct Failure {
        std::size_t lineIndex;
        std::string text;
        std::string error;
        std::string logLine;
    };

    const Compiler& compiler;
    FailureObserver observer;
    int rulesCount = 0;
    WorkingLists lists;
    StreamedCompilation streamed;
    std::shared_ptr<const ScriptletExceptions> scriptletExceptions;
    std::size_t scriptletExceptionCount = 0;
    // Failures of non-network rules are reported first.
    std::vector<Failure> cosmeticFailures;
    std::vector<Failure> networkFailures;
    // The regular output's entries by url-filter: counted from above, or,
    // once limitSharedUrlFilters() was called, exactly, refusing those
    // past the limit.
    SharedUrlFilterTally urlFilterTally;
    std::unique_ptr<SharedUrlFilterQuota> urlFilterQuota;

    void fail(const Rule& rule, std::size_t lineIndex, const ConversionError& error)
    {
        compiler.factory_.errorsCounter().count += 1;
        const bool logging = Logger::isEnabled();
        if (observer || logging) {
            auto& failures = rule.isNetworkRule() ? networkFailures : cosmeticFailures;
            failures.push_back(Failure { lineIndex, rule.ruleText, error.description(), logging ? failureLogLine(rule, error) : std::string() });
        }
    }

    // Counts an entry of the regular output under its url-filter; false
    // when the browser can take no more of them. The browser gives the
    // entries without a condition one action while the action stays the
    // same from one entry to the next, whatever their other flags: blocking
    // entries and exceptions without a condition sit in runs of one action
    // (their categories) and do not count; those with a condition count,
    // and element hiding, whose selectors differ. An element-hiding entry
    // with one domain is merged with the others of that domain and
    // url-filter later on, one without any and with the filter ".*" with
    // every such entry.
    bool countUrlFilter(const BlockerEntry& entry, bool hiding)
    {
        const BlockerEntry::Trigger& trigger = entry.trigger;
        if (!hiding && !trigger.ifDomain && !trigger.unlessDomain)
            return true;
        std::optional<std::string_view> mergedDomain;
        if (hiding) {
            if (!trigger.ifDomain && !trigger.unlessDomain && trigger.urlFilter == ".*")
                return true;
            if (trigger.ifDomain && trigger.ifDomain->size() == 1)
                mergedDomain = trigger.ifDomain->front();
            else if (!trigger.ifDomain && trigger.unlessDomain && trigger.unlessDomain->size() == 1)
                mergedDomain = trigger.unlessDomain->front();
        }
        const std::string_view urlFilter = trigger.urlFilter ? std::string_view(*trigger.urlFilter) : std::string_view();
        const std::uint64_t key = urlFilterKey(urlFilter);
        if (urlFilterQuota)
            return mergedDomain ? urlFilterQuota->takeMerged(key, urlFilter, *mergedDomain) : urlFilterQuota->take(key);
        if (mergedDomain)
            urlFilterTally.addMerged(key, urlFilter, *mergedDomain);
        else
            urlFilterTally.add(key);
        return true;
    }

    // Files an entry of a category final as filed: it is written as JSON
    // at once.
    void file(EntryCategory category, const Rule& rule, const BlockerEntry& entry)
    {
        assert(categoryInfo(category).filing == Filing::finalWhenFiled);
        const bool cosmeticOther = category == EntryCategory::other && !rule.isNetworkRule();
        (cosmeticOther ? streamed.cosmeticOther : streamed.written[category]).append(entry);
    }
};

Compiler::Session::Session(const Compiler& compiler, FailureObserver observer)
    : state_(std::make_unique<State>(compiler, std::move(observer)))
{
}

Compiler::Session::~Session() = default;

void Compiler::Session::reserve(std::size_t ruleCount)
{
    // Element hiding is the largest list kept as entries until finish().
    state_->lists.elementHiding.reserve(ruleCount);
}

void Compiler::Session::countAdvancedOnly()
{
    for (const EntryCategoryInfo& info : entryCategories)
        if (info.outputs == OutputSet::advancedOnly)
            state_->streamed.written[info.category].countOnly();
}

void Compiler::Session::spillTo(SpillFile& spill)
{
    StreamedCompilation& streamed = state_->streamed;
    for (const EntryCategoryInfo& info : entryCategories)
        streamed.written[info.category].spillTo(&spill);
    streamed.cosmeticOther.spillTo(&spill);
}

void Compiler::Session::limitSharedUrlFilters()
{
    state_->urlFilterQuota = std::make_unique<SharedUrlFilterQuota>();
}

bool Compiler::Session::mayShareUrlFiltersPastTheLimit() const
{
    return !state_->urlFilterQuota && state_->urlFilterTally.mayExceed(kMaximumEntriesPerUrlFilter);
}

void Compiler::Session::add(Rule& rule, std::size_t lineIndex)
{
    State& state = *state_;
    ++state.rulesCount;
    std::optional<EntryResult> entry = convertRule(state.compiler.factory_, rule, state.lists);
    if (!entry)
        return;
    if (!*entry) {
        state.fail(rule, lineIndex, entry->error());
        return;
    }
    static const ConversionError crowded(ConversionError::Kind::unsupportedRule,
        "Entry the browser would refuse: more than " + std::to_string(kMaximumEntriesPerUrlFilter) + " entries share its url-filter");
    if (isHidingEntry(**entry)) {
        if (!state.countUrlFilter(**entry, true)) {
            state.fail(rule, lineIndex, crowded);
            return;
        }
        std::vector<HidingEntry>& hiding = state.lists.elementHiding;
        // Its room is reserved generously: made present a step ahead of use.
        constexpr std::size_t kStep = kPresentStep<HidingEntry>;
        if (hiding.size() % kStep == 0 && hiding.capacity() - hiding.size() >= kStep)
            memory::prefault(hiding.data() + hiding.size(), kStep * sizeof(HidingEntry));
        hiding.push_back(toHidingEntry(std::move(**entry)));
        return;
    }
    Destination target = destination(rule, **entry, state.lists);
    if (target.category && goesTo(*target.category, Output::regular) && !state.countUrlFilter(**entry, false)) {
        state.fail(rule, lineIndex, crowded);
        return;
    }
    if (target.workingList && (**entry).action.type == EntryActionType::ignorePreviousRules) {
        // Exceptions are read domain by domain, from any thread.
        for (std::optional<DomainList>* list : { &(**entry).trigger.ifDomain, &(**entry).trigger.unlessDomain })
            if (*list)
                (*list)->expandWildcards();
    }
    if (target.workingList == &state.lists.scriptletExceptions)
        ++state.scriptletExceptionCount;
    if (target.workingList == &state.lists.scriptlets && state.scriptletExceptions) {
        if (state.scriptletExceptions->finish(**entry))
            state.streamed.written[EntryCategory::scriptlets].append(**entry);
        return;
    }
    if (target.workingList)
        pushPresent(*target.workingList, std::move(**entry));
    else if (target.category)
        state.file(*target.category, rule, **entry);
}

namespace {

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

// Calls `visit` with a pointer to each list of WorkingLists that both passes
// read: the exceptions, joined when sessions are.
template <typename Visit>
void forEachSharedList(Visit&& visit)
{
    visit(&WorkingLists::selectorExceptions);
    visit(&WorkingLists::cssExceptions);
    visit(&WorkingLists::scriptExceptions);
    visit(&WorkingLists::scriptletExceptions);
    visit(&WorkingLists::specifichideDomains);
}

// Calls `visit` with a pointer to each list of WorkingLists that one pass
// reads, and to where the later sessions' parts of it wait for that pass.
template <typename Visit>
void forEachPassList(Visit&& visit)
{
    visit(&WorkingLists::elementHiding, &WorkingLists::laterElementHiding);
    visit(&WorkingLists::cssInjects, &WorkingLists::laterCssInjects);
    visit(&WorkingLists::extendedCss, &WorkingLists::laterExtendedCss);
    visit(&WorkingLists::scripts, &WorkingLists::laterScripts);
    visit(&WorkingLists::scriptlets, &WorkingLists::laterScriptlets);
}

// Items in `list` and its `parts` together.
template <typename Item>
std::size_t sizeWithParts(const std::vector<Item>& list, const std::vector<std::vector<Item>>& parts)
{
    std::size_t total = list.size();
    for (const std::vector<Item>& part : parts)
        total += part.size();
    return total;
}

// Appends every part of `parts` to `list`, in order; each item moves once.
template <typename Item>
void join(std::vector<Item>& list, std::vector<std::vector<Item>>& parts)
{
    const std::size_t total = sizeWithParts(list, parts);
    if (list.capacity() < total)
        regrow(list, total, total - list.size());
    for (std::vector<Item>& part : parts)
        appendAll(list, std::move(part));
    parts.clear();
}

void appendAll(CompilationResult& lists, CompilationResult&& later)
{
    for (const EntryCategoryInfo& info : entryCategories)
        appendAll(lists.entries[info.category], std::move(later.entries[info.category]));
}

void appendAll(StreamedCompilation& streamed, StreamedCompilation&& later)
{
    appendAll(streamed.lists, std::move(later.lists));
    for (const EntryCategoryInfo& info : entryCategories)
        streamed.written[info.category].append(std::move(later.written[info.category]));
    streamed.cosmeticOther.append(std::move(later.cosmeticOther));
}

} // namespace

void Compiler::Session::append(std::span<Session* const> later)
{
    State& state = *state_;
    // The exceptions are joined now, each list sized once for all the
    // sessions. The lists one pass reads are handed over whole for that pass
    // to take, on whichever thread runs it.
    forEachSharedList([&](auto WorkingLists::*field) {
        auto& list = state.lists.*field;
        std::vector<std::remove_reference_t<decltype(list)>> parts;
        for (Session* session : later)
            parts.push_back(std::move(session->state_->lists.*field));
        join(list, parts);
    });
    forEachPassList([&](auto WorkingLists::*field, auto WorkingLists::*laterField) {
        for (Session* session : later) {
            State& other = *session->state_;
            auto& parts = state.lists.*laterField;
            parts.push_back(std::move(other.lists.*field));
            for (auto& part : other.lists.*laterField)
                parts.push_back(std::move(part));
            (other.lists.*laterField).clear();
        }
    });
    for (Session* session : later) {
        State& other = *session->state_;
        state.rulesCount += std::exchange(other.rulesCount, 0);
        state.scriptletExceptionCount += std::exchange(other.scriptletExceptionCount, 0);
        appendAll(state.streamed, std::move(other.streamed));
        appendAll(state.cosmeticFailures, std::move(other.cosmeticFailures));
        appendAll(state.networkFailures, std::move(other.networkFailures));
        state.urlFilterTally.join(std::move(other.urlFilterTally));
    }
}

std::size_t Compiler::Session::scriptletExceptionCount() const
{
    return state_->scriptletExceptionCount;
}

std::shared_ptr<const Compiler::ScriptletExceptions> Compiler::Session::takeScriptletExceptions()
{
    return std::make_shared<const ScriptletExceptions>(std::exchange(state_->lists.scriptletExceptions, {}));
}

void Compiler::Session::finishScriptletsWith(std::shared_ptr<const ScriptletExceptions> exceptions)
{
    state_->scriptletExceptions = std::move(exceptions);
}

bool Compiler::Session::finishRegular(const CancellationHandle* progress)
{
    State& state = *state_;
    for (const auto* failures : { &state.cosmeticFailures, &state.networkFailures }) {
        for (const State::Failure& failure : *failures) {
            if (state.observer)
                state.observer(failure.lineIndex, failure.text, failure.error);
            if (!failure.logLine.empty())
                Logger::log(failure.logLine);
        }
    }
    StreamedCompilation& streamed = state.streamed;
    streamed.lists.rulesCount = state.rulesCount;
    return finishHiding(streamed, state.lists, state.compiler.optimize_, progress);
}

bool Compiler::Session::finishAdvanced(const CancellationHandle* progress)
{
    State& state = *state_;
    WorkingLists& lists = state.lists;
    join(lists.cssInjects, lists.laterCssInjects);
    join(lists.extendedCss, lists.laterExtendedCss);
    join(lists.scripts, lists.laterScripts);
    join(lists.scriptlets, lists.laterScriptlets);
    if (!state.compiler.advancedBlockedEnabled_)
        return !isCancelled(progress);
    return velmora::finishAdvanced(state.streamed.lists, lists, state.compiler.optimize_, progress);
}

StreamedCompilation& Compiler::Session::compilation()
{
    return state_->streamed;
}

} // namespace velmora
