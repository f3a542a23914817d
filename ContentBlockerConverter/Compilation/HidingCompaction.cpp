#include "ContentBlockerConverter/Compilation/HidingCompaction.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>

namespace velmora {
namespace {

// Hiding entries merged into one entry at most.
constexpr std::size_t kChunkSize = 250;

BlockerEntry hidingEntry(std::string urlFilter, std::string selector)
{
    BlockerEntry entry;
    entry.trigger.urlFilter = std::move(urlFilter);
    entry.action.type = EntryActionType::cssDisplayNone;
    entry.action.selector = std::move(selector);
    return entry;
}

struct ViewPairHash {
    std::size_t operator()(const std::pair<std::string_view, std::string_view>& key) const
    {
        const std::size_t first = std::hash<std::string_view> {}(key.first);
        return first ^ (std::hash<std::string_view> {}(key.second) + 0x9e3779b97f4a7c15ull + (first << 6) + (first >> 2));
    }
};

} // namespace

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

template CssSplit compactCssRules(std::span<std::vector<HidingEntry>>, bool);
template CssSplit compactCssRules(std::span<std::vector<BlockerEntry>>, bool);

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
        const std::optional<std::string_view> domain = mergedDomainOf(trigger);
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

template void compactDomainCssRules(std::span<std::vector<HidingEntry>>, DomainForm, CategoryOutput&&);
template void compactDomainCssRules(std::span<std::vector<BlockerEntry>>, DomainForm, CategoryOutput&&);

} // namespace velmora
