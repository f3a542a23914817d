#pragma once

#include "ContentBlockerConverter/Entries/BlockerEntry.h"
#include "ContentBlockerConverter/Entries/EncodedEntries.h"

#include <string>
#include <vector>

namespace velmora {

// What the compiler hands to the distributor: seventeen lists of entries,
// one per category, plus the counts and the summary message that the
// conversion entry fills in. A default-constructed result is empty.
struct CompilationResult {
    int rulesCount = 0;
    int errorsCount = 0;
    std::string message;

    std::vector<BlockerEntry> cssBlockingWide;
    std::vector<BlockerEntry> cssBlockingGenericDomainSensitive;
    std::vector<BlockerEntry> cssBlockingDomainSensitive;
    std::vector<BlockerEntry> cssBlockingGenericHideExceptions;
    std::vector<BlockerEntry> cssElemhide;
    std::vector<BlockerEntry> urlBlocking;
    std::vector<BlockerEntry> other;
    std::vector<BlockerEntry> important;
    std::vector<BlockerEntry> importantExceptions;
    std::vector<BlockerEntry> documentExceptions;
    std::vector<BlockerEntry> script;
    std::vector<BlockerEntry> scriptlets;
    std::vector<BlockerEntry> scriptJsInjectExceptions;
    std::vector<BlockerEntry> cssInjects;
    std::vector<BlockerEntry> extendedCssBlockingWide;
    std::vector<BlockerEntry> extendedCssBlockingGenericDomainSensitive;
    std::vector<BlockerEntry> extendedCssBlockingDomainSensitive;
};

// What a streaming compilation (Compiler::Session) yields: the lists of a
// CompilationResult, except that those no later pass changes are already
// written as JSON and their vectors in `lists` stay empty. "Exceptions
// (other)" is cosmeticOther followed by other.
struct StreamedCompilation {
    CompilationResult lists;
    EncodedEntries cssBlockingGenericHideExceptions;
    EncodedEntries cssElemhide;
    EncodedEntries urlBlocking;
    EncodedEntries cosmeticOther;
    EncodedEntries other;
    EncodedEntries important;
    EncodedEntries importantExceptions;
    EncodedEntries documentExceptions;
    EncodedEntries scriptJsInjectExceptions;
};

} // namespace velmora
