// One rule line: single-rule creation (RuleFactory::createRule), the list
// path for one line (foreign-syntax rewriting first), then the entry factory
// the way the compiler calls it, and the encoder on every entry made.
//
// Input: byte 0 picks the browser version, byte 1 bit 0 turns advanced
// blocking on; the rest is the line (any bytes, line feeds included).

#include "FuzzSupport.h"

#include "ContentBlockerConverter/Compilation/BlockerEntryFactory.h"
#include "ContentBlockerConverter/Entries/BlockerEntryEncoder.h"
#include "ContentBlockerConverter/RuleFactory/RuleFactory.h"

using namespace velmora;

namespace {

void convertOne(Rule& rule, const BlockerEntryFactory& factory)
{
    EntryResult entry = std::unexpected(ConversionError(ConversionError::Kind::unsupportedRule, {}));
    if (NetworkRule* network = rule.asNetworkRule()) {
        entry = factory.convertNetworkRule(*network);
    } else {
        const CosmeticRule& cosmetic = *rule.asCosmeticRule();
        if (cosmetic.isScriptlet)
            entry = factory.convertScriptletRule(cosmetic);
        else if (cosmetic.isScript)
            entry = factory.convertScriptRule(cosmetic);
        else
            entry = factory.convertCssRule(cosmetic);
    }
    if (!entry) {
        fuzz::require(!entry.error().description().empty(), "a conversion error has a text");
        return;
    }
    fuzz::require(entry->trigger.urlFilter.has_value(), "the entry factory always sets url-filter", rule.ruleText);
    std::vector<BlockerEntry> entries { *entry };
    BlockerEntryEncoder::Result encoded = BlockerEntryEncoder().encode(entries);
    fuzz::require(encoded.count == 1, "one entry is encoded");
    fuzz::checkEntriesJson(encoded.json, rule.ruleText);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Bytes bytes(data, size);
    const SafariVersion version = fuzz::versionFrom(bytes.byte());
    const bool advancedBlocking = bytes.byte() & 1;
    const std::string_view line = bytes.rest();

    ErrorsCounter errors;
    BlockerEntryFactory factory(advancedBlocking, errors, version);

    auto created = RuleFactory::createRule(line, version);
    if (created) {
        if (*created)
            convertOne(**created, factory);
    } else {
        fuzz::require(!created.error().message().empty(), "a syntax error has a message");
    }

    // The list path for the same line: trimmed, rewritten, counted.
    ErrorsCounter listErrors;
    RuleFactory ruleFactory(listErrors);
    std::vector<std::string> lines { std::string(line) };
    std::vector<RulePtr> rules = ruleFactory.createRules(lines, version, nullptr);
    for (const RulePtr& rule : rules) {
        fuzz::require(rule != nullptr, "created rules are not null");
        fuzz::require(text::isValidUtf8(rule->ruleText), "a rule's text is UTF-8", rule->ruleText);
        convertOne(*rule, factory);
    }
    return 0;
}
