#include "ContentBlockerConverter/Compilation/Compiler.h"

namespace velmora {

// Placeholder until the compiler lands: counts the rules, produces no entry.
CompilationResult Compiler::compileRules(const std::vector<RulePtr>& rules, const CancellationHandle* progress) const
{
    CompilationResult result;
    if (isCancelled(progress))
        return result;
    result.rulesCount = static_cast<int>(rules.size());
    return result;
}

} // namespace velmora
