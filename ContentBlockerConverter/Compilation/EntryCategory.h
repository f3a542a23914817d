#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora {

// The seventeen groups the compiler sorts entries into, and what each one
// means to the rest of the conversion: its name, its line in the summary
// message, the outputs it goes to and whether its entries are final when
// filed. Everything that walks the categories walks entryCategories.
//
// Declared in output order: each output lists its categories in this order,
// so exceptions follow the entries they cancel, and important entries, their
// exceptions and document exceptions come last so that they win.
enum class EntryCategory : std::uint8_t {
    cssBlockingWide,
    extendedCssBlockingWide,
    cssBlockingGenericDomainSensitive,
    extendedCssBlockingGenericDomainSensitive,
    cssBlockingGenericHideExceptions,
    cssBlockingDomainSensitive,
    extendedCssBlockingDomainSensitive,
    cssElemhide,
    urlBlocking,
    script,
    scriptlets,
    scriptJsInjectExceptions,
    cssInjects,
    other,
    important,
    importantExceptions,
    documentExceptions,
};

inline constexpr std::size_t entryCategoryCount = 17;

// The two outputs of a conversion: the content-blocker JSON and the
// advanced-blocking JSON.
enum class Output : std::uint8_t { regular, advanced };

// The outputs a category goes to. Exception categories reach the advanced
// output too, so that the advanced engine honours the same allowlisting as
// the browser.
enum class OutputSet : std::uint8_t { regularOnly, advancedOnly, both };

// When a category's entries are final: as the sorting pass files them (a
// streaming compilation writes these as JSON at once), or only after the
// passes that apply exceptions and merge hiding entries.
enum class Filing : std::uint8_t { finalWhenFiled, finishedLater };

struct EntryCategoryInfo {
    EntryCategory category;
    std::string_view name;         // the identifier, for dumps and test output
    std::string_view summaryLabel; // its summary line is "<label>: <count>"
    std::uint8_t summaryLine;      // place of that line among the categories' lines
    OutputSet outputs;
    Filing filing;
};

// One row per category, in declaration order.
inline constexpr std::array<EntryCategoryInfo, entryCategoryCount> entryCategories = { {
    { EntryCategory::cssBlockingWide, "cssBlockingWide", "Elemhide rules (wide)", 2, OutputSet::regularOnly, Filing::finishedLater },
    { EntryCategory::extendedCssBlockingWide, "extendedCssBlockingWide", "Extended Css Elemhide rules (wide)", 9, OutputSet::advancedOnly,
        Filing::finishedLater },
    { EntryCategory::cssBlockingGenericDomainSensitive, "cssBlockingGenericDomainSensitive", "Elemhide rules (generic domain sensitive)", 3,
        OutputSet::regularOnly, Filing::finishedLater },
    { EntryCategory::extendedCssBlockingGenericDomainSensitive, "extendedCssBlockingGenericDomainSensitive",
        "Extended Css Elemhide rules (generic domain sensitive)", 10, OutputSet::advancedOnly, Filing::finishedLater },
    { EntryCategory::cssBlockingGenericHideExceptions, "cssBlockingGenericHideExceptions", "Exceptions Elemhide (wide)", 4, OutputSet::both,
        Filing::finalWhenFiled },
    { EntryCategory::cssBlockingDomainSensitive, "cssBlockingDomainSensitive", "Elemhide rules (domain-sensitive)", 5, OutputSet::regularOnly,
        Filing::finishedLater },
    { EntryCategory::extendedCssBlockingDomainSensitive, "extendedCssBlockingDomainSensitive", "Extended Css Elemhide rules (domain-sensitive)", 11,
        OutputSet::advancedOnly, Filing::finishedLater },
    { EntryCategory::cssElemhide, "cssElemhide", "Exceptions (elemhide)", 12, OutputSet::both, Filing::finalWhenFiled },
    { EntryCategory::urlBlocking, "urlBlocking", "Basic rules", 0, OutputSet::regularOnly, Filing::finalWhenFiled },
    { EntryCategory::script, "script", "Script rules", 7, OutputSet::advancedOnly, Filing::finishedLater },
    { EntryCategory::scriptlets, "scriptlets", "Scriptlets rules", 8, OutputSet::advancedOnly, Filing::finishedLater },
    { EntryCategory::scriptJsInjectExceptions, "scriptJsInjectExceptions", "Exceptions (jsinject)", 15, OutputSet::advancedOnly, Filing::finalWhenFiled },
    { EntryCategory::cssInjects, "cssInjects", "CssInject rules (domain-sensitive)", 6, OutputSet::advancedOnly, Filing::finishedLater },
    { EntryCategory::other, "other", "Exceptions (other)", 16, OutputSet::both, Filing::finalWhenFiled },
    { EntryCategory::important, "important", "Basic important rules", 1, OutputSet::regularOnly, Filing::finalWhenFiled },
    { EntryCategory::importantExceptions, "importantExceptions", "Exceptions (important)", 13, OutputSet::both, Filing::finalWhenFiled },
    { EntryCategory::documentExceptions, "documentExceptions", "Exceptions (document)", 14, OutputSet::both, Filing::finalWhenFiled },
} };

constexpr const EntryCategoryInfo& categoryInfo(EntryCategory category)
{
    return entryCategories[static_cast<std::size_t>(category)];
}

constexpr bool goesTo(EntryCategory category, Output output)
{
    const OutputSet outputs = categoryInfo(category).outputs;
    return outputs == OutputSet::both || outputs == (output == Output::regular ? OutputSet::regularOnly : OutputSet::advancedOnly);
}

// The categories of `output`, in output order.
template <Output output>
inline constexpr auto categoriesOf = [] {
    constexpr std::size_t count = [] {
        std::size_t n = 0;
        for (const EntryCategoryInfo& info : entryCategories)
            n += goesTo(info.category, output) ? 1 : 0;
        return n;
    }();
    std::array<EntryCategory, count> categories {};
    std::size_t next = 0;
    for (const EntryCategoryInfo& info : entryCategories)
        if (goesTo(info.category, output))
            categories[next++] = info.category;
    return categories;
}();

// The categories in the order of the summary message.
inline constexpr std::array<EntryCategory, entryCategoryCount> summaryOrder = [] {
    std::array<EntryCategory, entryCategoryCount> order {};
    for (const EntryCategoryInfo& info : entryCategories)
        order[info.summaryLine] = info.category;
    return order;
}();

// One value per category, looked up by category.
template <typename T>
struct PerCategory {
    std::array<T, entryCategoryCount> values {};

    T& operator[](EntryCategory category) { return values[static_cast<std::size_t>(category)]; }
    const T& operator[](EntryCategory category) const { return values[static_cast<std::size_t>(category)]; }

    friend bool operator==(const PerCategory&, const PerCategory&) = default;
};

namespace detail {
constexpr bool entryCategoriesAreConsistent()
{
    std::array<bool, entryCategoryCount> summaryLineTaken {};
    for (std::size_t i = 0; i < entryCategoryCount; ++i) {
        const EntryCategoryInfo& info = entryCategories[i];
        if (static_cast<std::size_t>(info.category) != i || info.summaryLine >= entryCategoryCount || summaryLineTaken[info.summaryLine])
            return false;
        summaryLineTaken[info.summaryLine] = true;
    }
    return true;
}
} // namespace detail

static_assert(detail::entryCategoriesAreConsistent(), "one row per category in declaration order, each on its own summary line");

} // namespace velmora
