/*
 * Brings each form of input to one ListInput and passes it with the options to ConversionPipeline;
 * it also builds allowlist rule texts. The overloads that take strings all end in the one that
 * takes views. That one and convertText answer empty input themselves, before a conversion starts.
 */
#include "ContentBlockerConverter/ContentBlockerConverter.h"

#include "ContentBlockerConverter/Pipeline/ConversionPipeline.h"
#include "ContentBlockerConverter/Pipeline/SummaryMessage.h"

namespace velmora {

ConversionResult ContentBlockerConverter::convertArray(std::span<const std::string> rules, const Options& options) const
{
    // Only views are made here; they point into the caller's strings, which must stay unchanged
    // while the rules are being read.
    const std::vector<std::string_view> lines(rules.begin(), rules.end());
    return convertArray(std::span<const std::string_view>(lines), options);
}

ConversionResult ContentBlockerConverter::convertArray(std::span<const std::string> rules, SafariVersion safariVersion,
    bool optimize, bool advancedBlocking, AdvancedBlockingFormat advancedBlockingFormat,
    std::optional<std::int64_t> maxJsonSizeBytes, const CancellationHandle* progress) const
{
    return convertArray(rules,
        Options { .safariVersion = safariVersion,
            .optimize = optimize,
            .advancedBlocking = advancedBlocking,
            .advancedBlockingFormat = advancedBlockingFormat,
            .maxJsonSizeBytes = maxJsonSizeBytes,
            .progress = progress });
}

ConversionResult ContentBlockerConverter::convertArray(std::span<const std::string_view> rules, const Options& options) const
{
    // No line, or one empty line, is nothing to convert; two empty lines go
    // through the whole pipeline.
    if (rules.empty() || (rules.size() == 1 && rules[0].empty()))
        return ConversionPipeline::nothingToConvert(options);
    return ConversionPipeline::convert(ListInput::ofLines(rules), options);
}

ConversionResult ContentBlockerConverter::convertText(std::string_view text, const Options& options) const
{
    // Only a text of no bytes stops here; a lone "\n" goes through the pipeline.
    if (text.empty())
        return ConversionPipeline::nothingToConvert(options);
    return ConversionPipeline::convert(ListInput::ofText(text), options);
}

std::string ContentBlockerConverter::createMessage(const CompilationResult& result)
{
    return summaryMessage(result);
}

std::string ContentBlockerConverter::createMessage(const StreamedCompilation& result)
{
    return summaryMessage(result);
}

std::string ContentBlockerConverter::allowlistRuleForDomain(std::string_view domain)
{
    // The domain goes in as given, with no "^" after it.
    std::string rule = "@@||";
    rule.append(domain).append("$document");
    return rule;
}

std::optional<std::string> ContentBlockerConverter::invertedAllowlistRuleForDomains(std::span<const std::string> domains)
{
    std::string joined;
    for (const std::string& domain : domains) {
        if (domain.empty())
            continue;
        // Testing `joined` and not the position keeps skipped domains from leaving a separator:
        // "", "a.com", "b.com" gives "a.com|~b.com". The first "~" comes from the return below.
        if (!joined.empty())
            joined.append("|~");
        joined.append(domain);
    }
    // With no domain left the rule would end in a bare "domain=~".
    if (joined.empty())
        return std::nullopt;
    return "@@||*$document,domain=~" + joined;
}

} // namespace velmora
