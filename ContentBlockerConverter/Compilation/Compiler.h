#pragma once

#include "ContentBlockerConverter/Compilation/BlockerEntryFactory.h"
#include "ContentBlockerConverter/Compilation/CompilationResult.h"
#include "ContentBlockerConverter/Rules/Rule.h"
#include "ContentBlockerConverter/Support/Cancellation.h"

#include <functional>
#include <string_view>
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

    // Told about every rule the entry factory could not convert, with the
    // error's text form. Optional; for list authors' tools.
    using FailureObserver = std::function<void(const Rule& rule, std::string_view error)>;
    void setFailureObserver(FailureObserver observer) { failureObserver_ = std::move(observer); }

    // A cancellation seen at a polling point yields an empty result.
    CompilationResult compileRules(const std::vector<RulePtr>& rules, const CancellationHandle* progress) const;

private:
    bool optimize_;
    bool advancedBlockedEnabled_;
    const BlockerEntryFactory& factory_;
    FailureObserver failureObserver_;
};

} // namespace velmora
