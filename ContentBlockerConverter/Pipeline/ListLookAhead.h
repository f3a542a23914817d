#pragma once
// Stage 2 of a conversion (ConversionPipeline.h): parses, ahead of the
// runs, the few rules of the whole list that act on rules of other runs:
//  - the badfilter rules, which cancel network rules anywhere in the list;
//  - for the advanced JSON, every scriptlet exception, so that each run can
//    finish a scriptlet (their domain lists are the largest) as soon as it
//    is filed, write it and use its memory again, instead of holding every
//    scriptlet until the join.
// Each is found by a search of the text for what its lines must hold, which
// is many times faster than parsing every line.
//
// A look-ahead owns what it found; the runs of every pass borrow it.

#include "ContentBlockerConverter/Compilation/Compiler.h"
#include "ContentBlockerConverter/Pipeline/ConversionSettings.h"
#include "ContentBlockerConverter/Pipeline/RunPlan.h"
#include "ContentBlockerConverter/RuleFactory/RuleFactory.h"

#include <memory>
#include <optional>

namespace velmora {

class ListLookAhead {
public:
    // Nothing when cancelled. Scriptlet exceptions are gathered for the
    // advanced JSON, unless failures are observed or logged: a conversion
    // for a list author's tools holds its scriptlets to the end, which
    // gives the same result (the tests compare the two).
    static std::optional<ListLookAhead> read(const ListInput& list, const ConversionSettings& settings);

    const RuleFactory::BadfilterMap& badfilterRules() const { return badfilterRules_; }
    // Every scriptlet exception of the list, in line order; null when not
    // gathered.
    const std::shared_ptr<const Compiler::ScriptletExceptions>& scriptletExceptions() const { return scriptletExceptions_; }
    std::size_t scriptletExceptionCount() const { return scriptletExceptionCount_; }

private:
    RuleFactory::BadfilterMap badfilterRules_;
    std::shared_ptr<const Compiler::ScriptletExceptions> scriptletExceptions_;
    std::size_t scriptletExceptionCount_ = 0;
};

} // namespace velmora
