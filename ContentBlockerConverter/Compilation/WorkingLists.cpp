/*
 * Decides where a filed entry waits and joins the lists of several sessions in order.
 * destination() maps an entry to a final category, a working list or an exception list. append()
 * takes over what later sessions filed: it joins the shared exception lists at once and keeps the
 * lists of a single pass as separate parts. takeElementHidingParts() and joinAdvancedParts() hand
 * those parts on, so append() has to come before them. Items are moved throughout, which leaves
 * the source lists empty.
 */
#include "ContentBlockerConverter/Compilation/WorkingLists.h"

#include "ContentBlockerConverter/NetworkRules/NetworkRule.h"

#include <type_traits>

namespace velmora {
namespace {

// Calls `visit` with a pointer to each list of WorkingLists that both passes
// read: the exceptions, joined when sessions are.
template <typename Visit>
void forEachSharedList(Visit&& visit)
{
    // append() sees a list only if it is named here or in forEachPassList; a new list in neither
    // would lose its later sessions' entries.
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

// Appends every part of `parts` to `list`, in order; each item moves once.
template <typename Item>
void join(std::vector<Item>& list, std::vector<std::vector<Item>>& parts)
{
    // The full size is summed first so that the list grows once at most: 3 items held and parts of
    // 2 and 4 give one regrow to 9, with 6 ahead, and appendAll then finds room.
    std::size_t total = list.size();
    for (const std::vector<Item>& part : parts)
        total += part.size();
    if (list.capacity() < total)
        regrow(list, total, total - list.size());
    for (std::vector<Item>& part : parts)
        appendAll(list, std::move(part));
    parts.clear();
}

// The category of an exception for requests or pages.
EntryCategory exceptionCategory(const Rule& rule)
{
    const NetworkRule* network = rule.asNetworkRule();
    if (!network)
        return EntryCategory::other;
    // The whole option set is compared, so elemhide together with another option matches no case
    // and falls through to the checks below.
    switch (network->enabledOptions.rawValue) {
    case Option::elemhide: return EntryCategory::cssElemhide;
    case Option::jsinject: return EntryCategory::scriptJsInjectExceptions;
    case Option::generichide: return EntryCategory::cssBlockingGenericHideExceptions;
    default: break;
    }
    // Asked before the document check: an exception that is both counts as important.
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

} // namespace

void WorkingLists::append(std::span<WorkingLists* const> later)
{
    forEachSharedList([&](auto WorkingLists::*field) {
        auto& list = this->*field;
        std::vector<std::remove_reference_t<decltype(list)>> parts;
        for (WorkingLists* other : later)
            parts.push_back(std::move(other->*field));
        join(list, parts);
    });
    forEachPassList([&](auto WorkingLists::*field, auto WorkingLists::*laterField) {
        auto& parts = this->*laterField;
        for (WorkingLists* other : later) {
            // A session's own list goes before the parts it took over, since those came after it.
            // If B already holds C's part, appending B adds B, then C.
            parts.push_back(std::move(other->*field));
            for (auto& part : other->*laterField)
                parts.push_back(std::move(part));
            (other->*laterField).clear();
        }
    });
}

std::vector<std::vector<HidingEntry>> WorkingLists::takeElementHidingParts()
{
    std::vector<std::vector<HidingEntry>> parts;
    parts.reserve(1 + laterElementHiding.size());
    // The first part is there even when empty, so two later parts give three lists.
    parts.push_back(std::move(elementHiding));
    for (std::vector<HidingEntry>& part : laterElementHiding)
        parts.push_back(std::move(part));
    laterElementHiding.clear();
    return parts;
}

void WorkingLists::joinAdvancedParts()
{
    // Element hiding is left out, as its pass takes it in parts. join clears each `later` list, so
    // a second call adds nothing.
    join(cssInjects, laterCssInjects);
    join(extendedCss, laterExtendedCss);
    join(scripts, laterScripts);
    join(scriptlets, laterScriptlets);
}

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
    // Only exceptions get this far. The first match wins, and an empty selector or css counts as
    // absent, so such an entry moves on to the next check.
    if (rule.isScriptlet)
        return { .exceptionList = &lists.scriptletExceptions };
    if (rule.isScript)
        return { .exceptionList = &lists.scriptExceptions };
    if (isPresentAndNotEmpty(entry.action.selector))
        return { .exceptionList = &lists.selectorExceptions };
    if (isPresentAndNotEmpty(entry.action.css))
        return { .exceptionList = &lists.cssExceptions };
    return { .category = exceptionCategory(rule) };
}

} // namespace velmora
