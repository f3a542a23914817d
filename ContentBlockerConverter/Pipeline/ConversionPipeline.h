#pragma once
// A conversion, stage by stage; ContentBlockerConverter's entry calls it.
//
//   1. RunPlan        cuts the list into runs of lines
//   2. ListLookAhead  parses ahead what acts across runs (badfilter rules,
//                     scriptlet exceptions)
//   3. FilingRun      makes each run's lines into rules and files them in
//                     the run's compiler session, one run a task on the
//                     executor
//   4. JoinedRuns     joins the runs in line order
//   5. Finishing      applies exceptions and compacts, one output at a time
//   6. Distribution   orders, limits and encodes each output into the
//                     result or to the client, and completes the result
//
// Stages run in this order, each once a pass, and hand their work to the
// next; only the pipeline moves between them. A pass that finds the list
// may make more entries share a url-filter than the browser takes (hostile
// lists only) is followed by a second, exact one, in one run, which makes
// those past the limit fail in line order (Compiler::Session::
// limitSharedUrlFilters). A cancellation seen at any stage gives the empty
// result.
//
// The pipeline borrows the list and the options for the call; everything
// else it makes is let go by the time it returns.

#include "ContentBlockerConverter/Compilation/ConversionResult.h"
#include "ContentBlockerConverter/Pipeline/ConversionOptions.h"
#include "ContentBlockerConverter/Pipeline/RunPlan.h"

namespace velmora {

class ConversionPipeline {
public:
    static ConversionResult convert(const ListInput& list, const ConversionOptions& options);
    // The empty result, delivered as the options' client takes it.
    static ConversionResult nothingToConvert(const ConversionOptions& options);
};

} // namespace velmora
