#pragma once
// What the stages of a conversion read of its options and its client,
// worked out once before the first stage; borrowed by every stage.

#include "ContentBlockerConverter/Compilation/Compiler.h"
#include "ContentBlockerConverter/Pipeline/ConversionClient.h"
#include "ContentBlockerConverter/Pipeline/ConversionOptions.h"


namespace velmora {

struct ConversionSettings {
    explicit ConversionSettings(const ConversionOptions& options);

    const ConversionOptions& options;
    // The options' client, or one that takes nothing.
    ConversionClient& client;
    // The advanced output, as JSON entries or as rule lines.
    bool advancedJson = false;
    bool advancedText = false;
    bool writesConverted = false;
    ConversionClient::AdvancedOutput advancedOutput = ConversionClient::AdvancedOutput::inResult;
    // Advanced entries wanted only for their counts are not written at
    // all, unless a byte limit makes the counts depend on their text: then
    // they are written to nowhere.
    bool countsAdvancedOnly = false;
    // Failures are reported as they happen, in line order: to the client,
    // or to the diagnostic log (Support/Logger.h).
    bool observesFailures = false;
    bool logs = false;
    SpillFile* spill = nullptr;

    // The client's ruleFailed(), for the rule factory and the compiler;
    // empty when the client does not observe failures.
    Compiler::Session::FailureObserver failureObserver() const;
};

} // namespace velmora
