#pragma once

#include "ContentBlockerConverter/Compilation/EntryCategory.h"
#include "ContentBlockerConverter/Entries/BlockerEntry.h"
#include "ContentBlockerConverter/Entries/EncodedEntries.h"

#include <string>
#include <vector>

namespace velmora {

// What the compiler hands to the distributor: the entries of each category,
// plus the counts and the summary message that the conversion entry fills
// in. A default-constructed result is empty.
struct CompilationResult {
    int rulesCount = 0;
    int errorsCount = 0;
    std::string message;
    PerCategory<std::vector<BlockerEntry>> entries;
};

// What a streaming compilation (Compiler::Session) yields: the lists of a
// CompilationResult, except that the categories final when filed, and the
// regular element-hiding ones once finished, are already written as JSON in
// `written`. A category's entries are those in `lists` followed by those in
// `written`; "other" is cosmeticOther followed by written[other].
struct StreamedCompilation {
    CompilationResult lists;
    PerCategory<EncodedEntries> written;
    EncodedEntries cosmeticOther;

    // Entries of `category`, in whichever form they are held.
    std::size_t count(EntryCategory category) const
    {
        std::size_t n = lists.entries[category].size() + written[category].size();
        return category == EntryCategory::other ? n + cosmeticOther.size() : n;
    }
};

} // namespace velmora
