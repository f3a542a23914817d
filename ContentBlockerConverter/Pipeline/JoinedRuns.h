#pragma once
// Stage 4 of a conversion (ConversionPipeline.h): joins the filed runs in
// line order, as if one session had filed the whole list: the later runs'
// sessions go into the first's (Compiler::Session::append), their lines of
// the advanced text after the first's, and their errors into one count.
// From here on, badfilter rules, exceptions and compaction see the whole
// list.
//
// Owns the runs (the joined session keeps using the first run's compiler),
// until the outputs are written.

#include "ContentBlockerConverter/Pipeline/FilingRun.h"

#include <memory>
#include <string>
#include <vector>

namespace velmora {

class JoinedRuns {
public:
    // `runs` holds at least one run, each filed to its end.
    explicit JoinedRuns(std::vector<std::unique_ptr<FilingRun>> runs);

    std::size_t runCount() const { return runs_.size(); }
    Compiler::Session& session() { return runs_.front()->session(); }
    StreamedCompilation& compilation() { return session().compilation(); }
    // The failures of every run so far.
    int errorsCount() const;
    std::string takeAdvancedText() { return std::move(runs_.front()->advancedText()).take(); }

private:
    std::vector<std::unique_ptr<FilingRun>> runs_;
};

} // namespace velmora
