#pragma once

#include "ContentBlockerConverter/Compilation/BlockerEntryFactory.h"
#include "ContentBlockerConverter/Compilation/CompilationResult.h"
#include "ContentBlockerConverter/Rules/Rule.h"
#include "ContentBlockerConverter/Support/Cancellation.h"
#include "ContentBlockerConverter/Support/SpillFile.h"

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace velmora {

// Turns the rules of one conversion into entries (through the entry
// factory), sorts them into categories (EntryCategory), applies exception
// entries to what they cancel and compacts element-hiding entries.
//
// The work is done by a Session, in this order:
//   1. add(): each rule's entry is filed as the rule comes; one final as
//      filed is written as JSON at once (StreamedCompilation), the others
//      wait in the session's WorkingLists.
//   2. append(): the sessions that filed the runs of one list, one a
//      thread, are joined in line order.
//   3. finishRegular() and finishAdvanced(), which may run at once: the
//      exceptions are applied (ExceptionApplication), then element hiding
//      is compacted (HidingCompaction), and each category is final.
//   4. The Distributor writes the outputs from compilation().
// A session owns its working lists and its compilation; the compiler and
// its entry factory must outlive it.
class Compiler {
public:
    Compiler(bool optimize, bool advancedBlockedEnabled, const BlockerEntryFactory& blockerEntryFactory)
        : optimize_(optimize), advancedBlockedEnabled_(advancedBlockedEnabled), factory_(blockerEntryFactory)
    {
    }

    // Every scriptlet exception of a list, in line order, gathered by a
    // session before the list is filed (Session::takeScriptletExceptions),
    // so that the sessions filing the list can finish each scriptlet as it
    // comes (Session::finishScriptletsWith). Immutable; shared by threads.
    class ScriptletExceptions;

    // Files rules one at a time, for a caller that makes rules as it goes
    // and lets each one go once it is filed:
    //
    //   Compiler::Session session(compiler, observer);
    //   session.add(*rule, lineIndex);               // for every rule
    //   if (session.finishRegular(progress) && session.finishAdvanced(progress))
    //       distribute(session.compilation());
    //
    // Conversion failures are counted at once and reported by
    // finishRegular() (to the log and to `observer`, with the index add()
    // was given), those of non-network rules first, each group in the order
    // the rules came.
    class Session {
    public:
        using FailureObserver = std::function<void(std::size_t lineIndex, std::string_view text, std::string_view error)>;

        Session(const Compiler& compiler, FailureObserver observer);
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

        // Room for the entries of up to `ruleCount` rules in the lists that
        // grow with every rule, so that filing and append() never move them;
        // capacity that stays unused is never touched.
        void reserve(std::size_t ruleCount);
        // Lets the lists written at once set their full pieces aside in
        // `spill`, which must outlive the session and its compilation().
        void spillTo(SpillFile& spill);
        // The categories only the advanced output takes are counted as they
        // are filed instead of written: for a conversion whose advanced JSON
        // nobody reads. Before add().
        void countAdvancedOnly();
        // The browser's compiler aborts on more than a few ten thousand
        // entries sharing a url-filter (kMaximumEntriesPerUrlFilter). A
        // session counts them from above; once this is called (before
        // add()), it counts them exactly, in the order the rules come, and
        // the rules past the limit fail.
        void limitSharedUrlFilters();
        // Whether, as counted from above, a url-filter may be shared by
        // more entries than the limit: a list filed in runs is then filed
        // again, in one run that limits them (after append(); false once
        // the session limits them itself).
        bool mayShareUrlFiltersPastTheLimit() const;
        // Files the rule's entry. The lists no later pass changes are
        // written as JSON at once (StreamedCompilation), and the rule's
        // urlRegExpSource may be moved into its entry: let the rule go
        // afterwards.
        void add(Rule& rule, std::size_t lineIndex);
        // Files everything the `later` sessions filed after what this
        // session filed, in their order, as if their rules had been added
        // here after this session's own: a list split in runs can be filed
        // on several threads, one session a run, and joined in line order
        // before finishing. The later sessions are left empty. All sessions
        // must be of one compiler.
        void append(std::span<Session* const> later);
        // A scriptlet's entry is final once every scriptlet exception of
        // the list has been applied to it. A session filing a list with many
        // scriptlets (their domain lists are large) can be given them all
        // ahead, gathered by another session from the lines that can hold
        // them; it then writes each scriptlet at once instead of holding it
        // until it is finished:
        //
        //   Compiler::Session lookAhead(compiler, nullptr);
        //   lookAhead.add(*rule, lineIndex);        // for every such rule
        //   auto exceptions = lookAhead.takeScriptletExceptions();
        //   session.finishScriptletsWith(exceptions);
        //
        // How many scriptlet exceptions this session has filed.
        std::size_t scriptletExceptionCount() const;
        // The session's scriptlet exceptions, which it then no longer holds.
        std::shared_ptr<const ScriptletExceptions> takeScriptletExceptions();
        // `exceptions` must hold every scriptlet exception of the list in
        // line order; a caller checks that by comparing counts afterwards.
        void finishScriptletsWith(std::shared_ptr<const ScriptletExceptions> exceptions);
        // Finishing, in two halves, so that a caller can write each output
        // as soon as its categories are final. Each finishes the categories of one output (EntryCategory's
        // categoriesOf) in compilation(), which stays in the session; the two
        // may run at once on two threads, and the categories one has
        // finished may be read while the other runs:
        //
        //   std::jthread advanced([&] {
        //       if (session.finishAdvanced(progress))
        //           write(session.compilation(), Output::advanced);
        //   });
        //   if (session.finishRegular(progress))
        //       write(session.compilation(), Output::regular);
        //
        // finishRegular() reports the failures (call it on the thread that
        // may report them). False when cancelled at a polling point: what
        // compilation() holds is then incomplete.
        bool finishRegular(const CancellationHandle* progress);
        bool finishAdvanced(const CancellationHandle* progress);
        StreamedCompilation& compilation();

    private:
        struct State;
        std::unique_ptr<State> state_;
    };

private:
    bool optimize_;
    bool advancedBlockedEnabled_;
    const BlockerEntryFactory& factory_;
};

} // namespace velmora
