#pragma once

// Shared by the compilation tests: rules from text, entries as JSON text,
// and a compilation finished and distributed the way the conversion entry
// does it.

#include "ContentBlockerConverter/Compilation/Compiler.h"
#include "ContentBlockerConverter/Compilation/Distributor.h"
#include "ContentBlockerConverter/Entries/BlockerEntryEncoder.h"
#include "ContentBlockerConverter/RuleFactory/RuleFactory.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmora::testing {

inline RulePtr parseRule(std::string_view text, SafariVersion version)
{
    auto rule = RuleFactory::createRule(text, version);
    // EXPECT, since gtest's ASSERT macros need a function returning void; execution therefore goes
    // on to the null return.
    EXPECT_TRUE(rule.has_value()) << text << ": " << (rule ? "" : rule.error().description());
    return rule ? *rule : nullptr;
}

inline std::vector<RulePtr> parseRules(const std::vector<std::string>& lines, SafariVersion version)
{
    // Outlives the temporary factory, so its count can be checked afterwards.
    ErrorsCounter errors;
    auto rules = RuleFactory(errors).createRules(lines, version, nullptr);
    EXPECT_EQ(errors.count, 0);
    return rules;
}

inline std::string entryJson(const BlockerEntry& entry)
{
    std::string out;
    BlockerEntryEncoder::appendEntry(out, entry);
    return out;
}

inline std::string entriesJson(const std::vector<BlockerEntry>& entries)
{
    // Keeps just the text of the encoding result.
    return BlockerEntryEncoder().encode(entries).json;
}

// Both halves of finishing, one after the other; false when cancelled.
inline bool finish(Compiler::Session& session, const CancellationHandle* progress = nullptr)
{
    return session.finishRegular(progress) && session.finishAdvanced(progress);
}

// The conversion result of a finished compilation, made in the parts the
// conversion entry makes it in.
inline ConversionResult distribute(const Distributor& distributor, const StreamedCompilation& compilation)
{
    Distributor::AdvancedOutput advanced = distributor.writeAdvanced(compilation);
    ConversionResult result = distributor.writeRegular(compilation);
    distributor.addAdvanced(result, std::move(advanced));
    return result;
}

// The JSON text of each entry of `category`, in output order, whichever
// form it is held in.
inline std::vector<std::string> entryTexts(const StreamedCompilation& compilation, EntryCategory category)
{
    std::vector<std::string> texts;
    for (const BlockerEntry& entry : compilation.lists.entries[category])
        texts.push_back(entryJson(entry));
    auto addWritten = [&](const EncodedEntries& written) {
        written.forEachEntry(written.size(), [&](std::string_view entry) {
            texts.emplace_back(entry);
            return true;
        });
    };
    if (category == EntryCategory::other)
        addWritten(compilation.cosmeticOther);
    addWritten(compilation.written[category]);
    return texts;
}

} // namespace velmora::testing
