#pragma once
// The summary message of a conversion: "Rules converted:  10 (2 errors)",
// then one line a category, "\nBasic rules: 8" and so on, in the summary
// order of EntryCategory.h, counted before the entry limit.

#include "ContentBlockerConverter/Compilation/CompilationResult.h"

#include <string>

namespace velmora {

std::string summaryMessage(const CompilationResult& result);
std::string summaryMessage(const StreamedCompilation& result);

} // namespace velmora
