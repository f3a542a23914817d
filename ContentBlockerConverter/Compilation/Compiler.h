#pragma once

#include "ContentBlockerConverter/Compilation/BlockerEntryFactory.h"
#include "ContentBlockerConverter/Compilation/CompilationResult.h"
#include "ContentBlockerConverter/Rules/Rule.h"
#include "ContentBlockerConverter/Support/Cancellation.h"

#include <vector>

namespace velmora {

// Turns the rules of one conversion into entries (through the entry
// factory), sorts them into the seventeen categories, applies exception
// entries to what they cancel and compacts element-hiding entries.
// One Compiler serves one compileRules call.
class Compiler {
public:
    Compiler(bool optimize, bool advancedBlockedEnabled, const BlockerEntryFactory& blockerEntryFactory)
        : optimize_(optimize), advancedBlockedEnabled_(advancedBlockedEnabled), factory_(blockerEntryFactory)
    {
    }

    // A cancellation seen at a polling point yields an empty result.
    CompilationResult compileRules(const std::vector<RulePtr>& rules, const CancellationHandle* progress) const;

private:
    bool optimize_;
    bool advancedBlockedEnabled_;
    const BlockerEntryFactory& factory_;
};

} // namespace velmora
