#pragma once
// Stage 5 of a conversion (ConversionPipeline.h): finishes the joined
// compilation, one output at a time (Compiler::Session::finishRegular and
// finishAdvanced): exceptions are applied to what they cancel, element
// hiding is compacted, the categories are made final. The two halves touch
// different categories, so a list filed in runs has them finished at once,
// each followed by its output's distribution (stage 6).
//
// Borrows the joined runs.

#include "ContentBlockerConverter/Pipeline/JoinedRuns.h"
#include "ContentBlockerConverter/Support/Cancellation.h"

namespace velmora {

class Finishing {
public:
    Finishing(JoinedRuns& joined, const CancellationHandle* progress) : joined_(joined), progress_(progress) { }

    // Each false when cancelled. The regular half reports the failures the
    // compiler kept for the end (call it on the thread that may report
    // them) and puts the count of every failure in the compilation.
    bool finishRegular();
    bool finishAdvanced() { return joined_.session().finishAdvanced(progress_); }

private:
    JoinedRuns& joined_;
    const CancellationHandle* progress_;
};

} // namespace velmora
