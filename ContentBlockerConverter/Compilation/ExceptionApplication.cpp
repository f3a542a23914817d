#include "ContentBlockerConverter/Compilation/ExceptionApplication.h"

#include <cstddef>
#include <unordered_map>

namespace velmora {
namespace {

// How the scriptlet parser ends the description of a call without arguments.
constexpr std::string_view kCallWithoutArguments = ",\"args\":[]}";

// One of an item's domain lists while exceptions are applied to it: taken
// from the item, expanded, and put back by finish(). Removed domains are
// only marked until then, and a long list is looked up through a hash
// index, so that an item with many domains meeting exceptions with many
// domains costs linear time, not their product.
class DomainListEditor {
public:
    explicit DomainListEditor(std::optional<DomainList>& list)
        : target_(list)
        , list_(list ? std::optional<ExpandedDomainList>(std::move(*list).expanded()) : std::nullopt)
        , live_(list_ ? list_->size() : 0)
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

    // Drops the marked domains, keeping the order of the others, and puts
    // the list back into the item.
    void finish()
    {
        if (!list_) {
            target_.reset();
            return;
        }
        if (!removed_.empty() && live_ != list_->size())
            list_->eraseIfAt([&](std::size_t i, std::string_view) { return bool(removed_[i]); });
        target_ = std::move(*list_).held();
    }

private:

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

    std::optional<DomainList>& target_;
    std::optional<ExpandedDomainList> list_;
    std::size_t live_;
    std::vector<bool> removed_;
    // A domain's latest position; views of the list's text.
    std::unordered_map<std::string_view, std::size_t> index_;
    std::vector<std::size_t> next_;
    std::size_t scans_ = 0;
    bool isIndexed_ = false;
};

// Narrows an item's domains by the domains of one exception.
void applyExceptionDomains(const ExceptionEntry::Trigger& exception, DomainListEditor& ifDomain, DomainListEditor& unlessDomain)
{
    auto apply = [&](const ExpandedDomainList& exceptionDomains, DomainListEditor& before) {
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

const std::optional<std::string>& actionValue(const BlockerEntry& item, ActionField field)
{
    return item.action.*field;
}

// Hiding entries are only ever matched on their selector.
const std::optional<std::string>& actionValue(const HidingEntry& item, ActionField)
{
    return item.action.selector;
}

ExceptionIndex indexExceptions(std::initializer_list<const std::vector<ExceptionEntry>*> exceptionLists, ActionField field)
{
    ExceptionIndex index;
    for (const auto* list : exceptionLists)
        for (const ExceptionEntry& exception : *list)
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
    for (const ExceptionEntry::Trigger* exception : it->second.triggers)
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

} // namespace

template <typename Item>
void applyActionExceptions(std::span<std::vector<Item>> parts, std::initializer_list<const std::vector<ExceptionEntry>*> exceptionLists,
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

template void applyActionExceptions(std::span<std::vector<HidingEntry>>, std::initializer_list<const std::vector<ExceptionEntry>*>, ActionField);
template void applyActionExceptions(std::span<std::vector<BlockerEntry>>, std::initializer_list<const std::vector<ExceptionEntry>*>, ActionField);

std::vector<BlockerEntry> applyActionExceptions(std::vector<BlockerEntry> items, std::initializer_list<const std::vector<ExceptionEntry>*> exceptionLists,
    ActionField field)
{
    applyActionExceptions(std::span(&items, 1), exceptionLists, field);
    return items;
}

ScriptletExceptionIndex::ScriptletExceptionIndex(const std::vector<ExceptionEntry>& exceptions)
{
    for (const ExceptionEntry& exception : exceptions) {
        const auto& name = exception.action.scriptlet;
        const auto& call = exception.action.scriptletParam;
        if (call && !call->ends_with(kCallWithoutArguments))
            byCall[*call].add(exception.trigger);
        else if (name)
            byName[*name].add(exception.trigger);
    }
}

void ScriptletExceptionIndex::apply(BlockerEntry& scriptlet) const
{
    if (scriptlet.action.scriptlet)
        applyExceptions(scriptlet, byName, std::string_view(*scriptlet.action.scriptlet));
    if (scriptlet.action.scriptletParam && !byCall.empty())
        applyExceptions(scriptlet, byCall, std::string_view(*scriptlet.action.scriptletParam));
}

std::vector<BlockerEntry> applyScriptletExceptions(std::vector<BlockerEntry> scriptlets, const std::vector<ExceptionEntry>& exceptions)
{
    const ScriptletExceptionIndex index(exceptions);
    if (index.empty())
        return scriptlets;
    for (BlockerEntry& scriptlet : scriptlets)
        index.apply(scriptlet);
    std::erase_if(scriptlets, appliesNowhere<BlockerEntry>);
    return scriptlets;
}

std::vector<BlockerEntry> applySpecifichide(std::vector<BlockerEntry> entries, const std::vector<std::string>& domains)
{
    if (domains.empty())
        return entries;
    const DomainSet removed(domains);
    std::erase_if(entries, [&](BlockerEntry& entry) { return entry.trigger.ifDomain && !removed.removeFrom(*entry.trigger.ifDomain); });
    return entries;
}

} // namespace velmora
