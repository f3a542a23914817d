#pragma once

#include "ContentBlockerConverter/Compilation/BlockerEntryFactory.h"
#include "ContentBlockerConverter/Compilation/CompilationResult.h"
#include "ContentBlockerConverter/Rules/Rule.h"
#include "ContentBlockerConverter/Support/Cancellation.h"

#include <functional>
#include <memory>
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

    // compileRules one rule at a time, for a caller that makes rules as it
    // goes and lets each one go once it is filed:
    //
    //   Compiler::Session session(compiler, observer);
    //   session.add(*rule, lineIndex);               // for every rule
    //   StreamedCompilation result = std::move(session).finish(progress);
    //
    // The entries are those compileRules makes from the same rules with all
    // non-network rules put first; lists no later pass changes are written
    // as JSON at once. Conversion failures are counted at once and reported
    // by finish() (to the log and to `observer`, with the index add() was
    // given), in the order compileRules reports them.
    class Session {
    public:
        using FailureObserver = std::function<void(std::size_t lineIndex, std::string_view text, std::string_view error)>;

        Session(const Compiler& compiler, FailureObserver observer);
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

        // Room for the output of a list of `bytes` bytes.
        void reserve(std::size_t bytes);
        // Files the rule's entry. The rule's urlRegExpSource may be moved
        // into the entry: let the rule go afterwards.
        void add(Rule& rule, std::size_t lineIndex);
        // A cancellation seen at a polling point yields an empty result.
        StreamedCompilation finish(const CancellationHandle* progress) &&;

    private:
        struct State;
        std::unique_ptr<State> state_;
    };

private:
    bool optimize_;
    bool advancedBlockedEnabled_;
    const BlockerEntryFactory& factory_;
    FailureObserver failureObserver_;
};

} // namespace velmora
