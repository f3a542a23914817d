#pragma once

#include "ContentBlockerConverter/CosmeticRules/CosmeticRule.h"
#include "ContentBlockerConverter/Entries/BlockerEntry.h"
#include "ContentBlockerConverter/NetworkRules/NetworkRule.h"
#include "ContentBlockerConverter/Support/ErrorsCounter.h"
#include "ContentBlockerConverter/Support/SafariVersion.h"

#include <expected>
#include <string>

namespace velmora {

// Why a parsed rule cannot become a content-blocker entry.
class ConversionError {
public:
    enum class Kind : std::uint8_t { unsupportedRule, unsupportedRegExp, invalidDomains };

    ConversionError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    Kind kind() const { return kind_; }
    std::string_view kindName() const;
    const std::string& message() const { return message_; }
    // unsupportedRegExp(message: "Unsupported regexp rule: ...")
    std::string description() const;

private:
    Kind kind_;
    std::string message_;
};

using EntryResult = std::expected<BlockerEntry, ConversionError>;

// Turns one parsed rule into one BlockerEntry for the target version. It
// keeps no state beyond its settings; the compiler decides which operation
// to call and counts failures in `errorsCounter`.
class BlockerEntryFactory {
public:
    BlockerEntryFactory(bool advancedBlockingEnabled, ErrorsCounter& errorsCounter, SafariVersion version)
        : advancedBlockingEnabled_(advancedBlockingEnabled), errorsCounter_(errorsCounter), version_(version)
    {
    }

    bool advancedBlockingEnabled() const { return advancedBlockingEnabled_; }
    ErrorsCounter& errorsCounter() const { return errorsCounter_; }
    SafariVersion version() const { return version_; }

    // "block" or "ignore-previous-rules" entry for requests. May add the
    // rule's own host to permittedDomains of a document-level exception.
    EntryResult convertNetworkRule(NetworkRule& rule) const;
    // The same for a rule its caller lets go right after: the rule's
    // urlRegExpSource is moved into the entry instead of copied.
    EntryResult convertExpiringNetworkRule(NetworkRule& rule) const;
    // "css-display-none", "css-inject" or "css-extended" entry.
    EntryResult convertCssRule(const CosmeticRule& rule) const;
    // "script" entry.
    EntryResult convertScriptRule(const CosmeticRule& rule) const;
    // "scriptlet" entry.
    EntryResult convertScriptletRule(const CosmeticRule& rule) const;

private:
    EntryResult convertNetworkRule(NetworkRule& rule, bool takeRegExpSource) const;

    bool advancedBlockingEnabled_;
    ErrorsCounter& errorsCounter_;
    SafariVersion version_;
};

} // namespace velmora
