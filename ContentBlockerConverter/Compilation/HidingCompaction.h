#pragma once

#include "ContentBlockerConverter/Compilation/ExceptionApplication.h"
#include "ContentBlockerConverter/Compilation/WorkingLists.h"
#include "ContentBlockerConverter/Entries/BlockerEntry.h"
#include "ContentBlockerConverter/Entries/EncodedEntries.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmora {

// How element-hiding entries are made fewer, once the exceptions have been
// applied to them (ExceptionApplication) and before the output is written:
// generic selectors that apply on every page become a few wide entries of
// up to 250 selectors each, and the entries of one domain (and url-filter)
// one entry, in order of first appearance.
//
//   CssSplit split = compactCssRules(std::span(parts), keepWide);
//   compactDomainCssRules(std::span(&split.genericDomainSensitive, 1), DomainForm::unlessDomain,
//       CategoryOutput(written[EntryCategory::cssBlockingGenericDomainSensitive]));
//   compactDomainCssRules(std::span(parts), DomainForm::ifDomain, CategoryOutput(written[...], &specifichide));
//
// The entries are moved out of the caller's lists (parts of one list, in
// order), each once; what is written goes to the caller's EncodedEntries.
// For HidingEntry and BlockerEntry items (extended CSS is split alike).

// The one domain an element-hiding entry is merged under with the other
// entries of that domain and url-filter, if it has one.
template <typename Trigger>
std::optional<std::string_view> mergedDomainOf(const Trigger& trigger)
{
    if (trigger.ifDomain)
        return trigger.ifDomain->onlyDomain();
    return trigger.unlessDomain ? trigger.unlessDomain->onlyDomain() : std::nullopt;
}

struct CssSplit {
    std::vector<BlockerEntry> wide;
    std::vector<BlockerEntry> genericDomainSensitive;
};

// Splits hiding entries by their domains; generic selectors that apply on
// every page are merged, 250 to an entry (left out when `keepWide` is false).
// The domain-sensitive entries stay where they are, in `parts` (one list in
// order), so that the largest part is never moved or held twice.
template <typename Item>
CssSplit compactCssRules(std::span<std::vector<Item>> parts, bool keepWide);

enum class DomainForm { ifDomain, unlessDomain };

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
void compactDomainCssRules(std::span<std::vector<Item>> parts, DomainForm form, CategoryOutput&& output);

} // namespace velmora
