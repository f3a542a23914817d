/*
 * Bridges text and the compiler's types in both directions for tests; bad input is recorded as a
 * non-fatal gtest failure, so the calling test keeps running.
 */
#pragma once

// Shared by the compilation tests: rules from text and entries as JSON text.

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

} // namespace velmora::testing
