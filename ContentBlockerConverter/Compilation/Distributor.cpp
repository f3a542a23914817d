#include "ContentBlockerConverter/Compilation/Distributor.h"

namespace velmora {

// Placeholder until the distributor lands.
ConversionResult Distributor::createConversionResult(const CompilationResult& data) const
{
    ConversionResult result = ConversionResult::empty();
    result.errorsCount = data.errorsCount;
    result.message = data.message;
    return result;
}

std::vector<BlockerEntry> Distributor::createEntries(const CompilationResult&) const { return {}; }
std::vector<BlockerEntry> Distributor::createAdvancedBlockingList(const CompilationResult&) const { return {}; }

} // namespace velmora
