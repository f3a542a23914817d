#pragma once

#include "ContentBlockerConverter/AdvancedBlockingFormat.h"
#include "ContentBlockerConverter/Compilation/CompilationResult.h"
#include "ContentBlockerConverter/Compilation/ConversionResult.h"
#include "ContentBlockerConverter/Support/Cancellation.h"
#include "ContentBlockerConverter/Support/SafariVersion.h"
#include "ContentBlockerConverter/Support/SpillFile.h"
#include "ContentBlockerConverter/Support/TrustedLines.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The converter's entry: filter-list lines in, content-blocker JSON out.
//
//   ContentBlockerConverter converter;
//   ConversionResult result = converter.convertArray(lines,
//       { .safariVersion = SafariVersion::safari16_4(), .optimize = true });
//   write(result.converted);
//
// The call is synchronous and keeps no state: every call builds its own
// rule factory, entry factory, compiler and distributor, so several
// conversions may run at once on different threads. A long list is itself
// made into rules on several threads; the result is the same, byte for
// byte, as that of one thread. It never fails: rules
// that cannot be converted are counted in `errorsCount` and skipped, and the
// JSON is never empty (emptyResultPlaceholder stands in).
class ContentBlockerConverter {
public:
    // Extra hooks for tools; the app passes none.
    struct Diagnostics {
        // Called for every rule that was dropped because it failed to parse
        // or to convert: 0-based index of its line, the rule text and the
        // error's text form. Parse failures come first, in line order.
        std::function<void(std::size_t lineIndex, std::string_view text, std::string_view error)> onRuleFailure;
    };

    // Everything a conversion can be asked for, by name; the defaults are
    // those of the positional form below.
    struct Options {
        SafariVersion safariVersion = SafariVersion::safari13();
        // Drop the wide element-hiding entries.
        bool optimize = false;
        // Also produce what the declarative format cannot express.
        bool advancedBlocking = false;
        AdvancedBlockingFormat advancedBlockingFormat = AdvancedBlockingFormat::json;
        // Cut each JSON text at an entry boundary within this many bytes.
        std::optional<std::int64_t> maxJsonSizeBytes = std::nullopt;
        const CancellationHandle* progress = nullptr;
        const Diagnostics* diagnostics = nullptr;
        // The lines whose source may run code in pages: raw script rules
        // and trusted-only scriptlets (CosmeticRules/ScriptTrust.h) from
        // any other line are dropped and counted as errors, and reported
        // to Diagnostics like every failed rule. None by default.
        TrustedLines trustedLines {};
        // At most this many threads make a long list into rules; 0 means one
        // a core. The result does not depend on it.
        unsigned maximumThreads = 0;
        // When set, the content-blocker JSON is handed to it in runs, in
        // order, as it is written, and `converted` stays empty: a tool that
        // writes the JSON to a file need not hold all of it.
        std::function<void(std::string_view text)> convertedSink = nullptr;
        // The same for the advanced-blocking JSON (the "json" format), which
        // then stays out of `advancedBlocking`. It may be called on another
        // thread than the caller's, while convertedSink is being called. A
        // conversion cancelled once the sinks were called may have handed
        // part of a text over; its result is empty all the same.
        std::function<void(std::string_view text)> advancedSink = nullptr;
        // For a caller that has no use for the advanced-blocking JSON (the
        // "json" format) but its counts: the advanced entries are made,
        // finished and counted as usual (the summary, totalConvertedCount
        // and advancedBlockingConvertedCount are what they would be), but
        // their JSON is not written unless a byte limit makes the count
        // depend on it; `advancedBlocking` stays empty and advancedSink is
        // not called.
        bool countAdvancedBlockingOnly = false;
        // Called (at most once, on the calling thread) when the rules given
        // (a text, or lines pointing into one) have been read for the last
        // time, while the outputs are still being finished: a caller
        // holding a large text can let it go early.
        std::function<void()> rulesRead = nullptr;
        // When set, entries written early but needed only at the end are
        // set aside in this file (SpillFile::create, in the output's
        // folder, say) instead of being held in memory. It must outlive the
        // call and may be let go right after it: emptying a large one takes
        // a while, which the caller may spend on other work meanwhile.
        SpillFile* spill = nullptr;
    };

    ConversionResult convertArray(std::span<const std::string> rules, const Options& options) const;
    // The same over lines that point into a text the caller holds (see
    // text::splitLineViews), which spares a copy of every line.
    ConversionResult convertArray(std::span<const std::string_view> rules, const Options& options) const;
    // The same over the lines of `text` (split at "\n" as text::splitLines
    // splits), which are never all held at once: the cheapest way in for a
    // list read whole.
    ConversionResult convertText(std::string_view text, const Options& options) const;

    ConversionResult convertArray(std::span<const std::string> rules,
        SafariVersion safariVersion = SafariVersion::safari13(),
        bool optimize = false,
        bool advancedBlocking = false,
        AdvancedBlockingFormat advancedBlockingFormat = AdvancedBlockingFormat::json,
        std::optional<std::int64_t> maxJsonSizeBytes = std::nullopt,
        const CancellationHandle* progress = nullptr,
        const Diagnostics* diagnostics = nullptr) const;

    // "@@||" + domain + "$document"
    static std::string allowlistRuleForDomain(std::string_view domain);
    // "@@||*$document,domain=~a.com|~b.com" for the non-empty domains;
    // nothing when no domain is left.
    static std::optional<std::string> invertedAllowlistRuleForDomains(std::span<const std::string> domains);

    // The summary message of a compilation ("Rules converted:  10 (2 errors)...").
    static std::string createMessage(const CompilationResult& result);
    static std::string createMessage(const StreamedCompilation& result);
};

} // namespace velmora
