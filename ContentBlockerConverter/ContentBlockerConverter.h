#pragma once

#include "ContentBlockerConverter/AdvancedBlockingFormat.h"
#include "ContentBlockerConverter/Compilation/CompilationResult.h"
#include "ContentBlockerConverter/Compilation/ConversionResult.h"
#include "ContentBlockerConverter/Pipeline/ConversionClient.h"
#include "ContentBlockerConverter/Pipeline/ConversionExecutor.h"
#include "ContentBlockerConverter/Pipeline/ConversionOptions.h"
#include "ContentBlockerConverter/Support/Cancellation.h"
#include "ContentBlockerConverter/Support/SafariVersion.h"

#include <cstdint>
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
// conversions may run at once on different threads. Given an executor, a
// long list is itself made into rules on several threads; the result is the
// same, byte for byte, as that of one thread. The stages of a conversion
// are those of Pipeline/ConversionPipeline.h. It never fails: rules
// that cannot be converted are counted in `errorsCount` and skipped, and the
// JSON is never empty (emptyResultPlaceholder stands in).
class ContentBlockerConverter {
public:
    // The conversion's choices by name (Pipeline/ConversionOptions.h),
    // among them where its parallel work runs (Pipeline/ConversionExecutor.h)
    // and who takes its outputs as they are written (Pipeline/ConversionClient.h).
    using Options = ConversionOptions;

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
        const CancellationHandle* progress = nullptr) const;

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
