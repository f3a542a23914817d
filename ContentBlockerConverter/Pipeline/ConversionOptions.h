#pragma once
// Everything a conversion can be asked for, by name (ContentBlockerConverter's
// Options); the defaults are those of its positional form.

#include "ContentBlockerConverter/AdvancedBlockingFormat.h"
#include "ContentBlockerConverter/Support/Cancellation.h"
#include "ContentBlockerConverter/Support/SafariVersion.h"
#include "ContentBlockerConverter/Support/TrustedLines.h"

#include <cstdint>
#include <optional>

namespace velmora {

class ConversionClient;
class ConversionExecutor;

struct ConversionOptions {
    SafariVersion safariVersion = SafariVersion::safari13();
    // Drop the wide element-hiding entries.
    bool optimize = false;
    // Also produce what the declarative format cannot express.
    bool advancedBlocking = false;
    AdvancedBlockingFormat advancedBlockingFormat = AdvancedBlockingFormat::json;
    // Cut each JSON text at an entry boundary within this many bytes.
    std::optional<std::int64_t> maxJsonSizeBytes = std::nullopt;
    const CancellationHandle* progress = nullptr;
    // The lines whose source may run code in pages: raw script rules and
    // trusted-only scriptlets (CosmeticRules/ScriptTrust.h) from any other
    // line are dropped and counted as errors. None by default.
    TrustedLines trustedLines {};
    // Where a long list is made into rules in runs (ConversionExecutor.h);
    // none: on the calling thread. The result does not depend on it.
    const ConversionExecutor* executor = nullptr;
    // Takes the outputs as they are written, hears of failures
    // (ConversionClient.h); none: everything is in the result.
    ConversionClient* client = nullptr;
};

} // namespace velmora
