#pragma once
// Stage 3 of a conversion (ConversionPipeline.h): makes the lines of one run
// into rules and files each in the run's compiler session as soon as it is
// made, letting it go right after, so that the rules of a list are never all
// held at once. The runs of a list are filed one a task on the executor;
// stage 4 joins them in line order.
//
// A run owns its errors counter, factories, compiler and session, and the
// rule lines of the advanced text output; it borrows the caller's lines, the
// look-ahead's findings, the settings and the spill file.

#include "ContentBlockerConverter/Compilation/BlockerEntryFactory.h"
#include "ContentBlockerConverter/Compilation/Compiler.h"
#include "ContentBlockerConverter/Pipeline/ConversionSettings.h"
#include "ContentBlockerConverter/Pipeline/ListLookAhead.h"
#include "ContentBlockerConverter/Pipeline/RunPlan.h"
#include "ContentBlockerConverter/RuleFactory/RuleFactory.h"
#include "ContentBlockerConverter/Support/ErrorsCounter.h"
#include "ContentBlockerConverter/Support/SpillFile.h"

#include <string>
#include <string_view>

namespace velmora {

// The advanced output in the "txt" format: the rules that go there, the
// non-network ones first, then the network ones, one rule a line.
class AdvancedRuleText {
public:
    void add(const Rule& rule) { (rule.isNetworkRule() ? network_ : cosmetic_).add(rule.ruleText); }
    // Adds the lines of a later run after these.
    void append(AdvancedRuleText&& later);
    std::string take() &&;

private:
    struct Part {
        std::string text;
        bool empty = true;
        void add(std::string_view line);
    };
    Part cosmetic_;
    Part network_;
};

// How a pass files its runs.
struct FilingMode {
    // Entries past the browser's limit for one url-filter are counted
    // exactly and fail in line order (Compiler::Session::limitSharedUrlFilters).
    bool limitsSharedUrlFilters = false;
    // Parse failures were reported to the client by an earlier pass.
    bool parseFailuresReported = false;
};

class FilingRun {
public:
    FilingRun(const RunPlan::Run& run, const ConversionSettings& settings, const ListLookAhead& ahead, FilingMode mode, SpillFile* spill);
    FilingRun(const FilingRun&) = delete;
    FilingRun& operator=(const FilingRun&) = delete;

    // False when cancelled.
    bool file();

    Compiler::Session& session() { return session_; }
    int errorsCount() const { return errors_.count; }
    AdvancedRuleText& advancedText() { return advancedText_; }

private:
    void fileRule(std::size_t lineIndex, Rule& rule);

    const RunPlan::Run run_;
    const ConversionSettings& settings_;
    const ListLookAhead& ahead_;
    ErrorsCounter errors_;
    RuleFactory ruleFactory_;
    BlockerEntryFactory entryFactory_;
    Compiler compiler_;
    Compiler::Session session_;
    AdvancedRuleText advancedText_;
};

} // namespace velmora
