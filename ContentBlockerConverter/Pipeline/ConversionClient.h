#pragma once
// What a caller implements to take part in a conversion beyond asking for
// it: to take the JSON as it is written instead of in the result, to have
// the advanced JSON only counted, to hear which rules were dropped and why,
// to let go of its input early. Every member has a default that does what a
// conversion without a client does, so a client overrides what it takes:
//
//   class ToFile final : public ConversionClient {
//       bool writesConverted() const override { return true; }
//       void writeConverted(std::string_view text) override { file.write(text); }
//       void didReadRules() override { input.release(); }
//   };
//   ToFile client;
//   converter.convertText(text, { .client = &client });
//
// The calls come on the calling thread, but writeAdvanced(), which may come
// on another one while writeConverted() is being called. What a call throws
// (a write to a full disk, say) is thrown from the conversion's entry once
// its other work has stopped.

#include "ContentBlockerConverter/Support/SpillFile.h"

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

namespace velmora {

class ConversionClient {
public:
    virtual ~ConversionClient() = default;

    // True: the content-blocker JSON is handed to writeConverted() in runs,
    // in order, as it is written, and the result's `converted` stays empty,
    // so that a tool writing it to a file need not hold all of it. A
    // conversion cancelled once its outputs were being written may have
    // handed part of a text over; its result is empty all the same.
    virtual bool writesConverted() const { return false; }
    virtual void writeConverted(std::string_view) { }

    // The advanced-blocking JSON (the "json" format) the same way, or not at
    // all: `counted` makes, finishes and counts its entries as usual (the
    // summary, totalConvertedCount and advancedBlockingConvertedCount are
    // what they would be) without writing them, unless a byte limit makes
    // the count depend on their text; `advancedBlocking` then stays empty.
    enum class AdvancedOutput { inResult, written, counted };
    virtual AdvancedOutput advancedOutput() const { return AdvancedOutput::inResult; }
    virtual void writeAdvanced(std::string_view) { }

    // A file (SpillFile::create, in the output's folder, say) where entries
    // written early but needed only at the end are set aside instead of
    // being held in memory; none: they are held in memory. It must outlive
    // the call and may be let go right after it: emptying a large one takes
    // a while, which the caller may spend on other work meanwhile.
    virtual SpillFile* spillFile() const { return nullptr; }

    // Called at most once, while the outputs are still being finished, when
    // the rules given (a text, or lines pointing into one) have been read
    // for the last time: a caller holding a large text can let it go early.
    virtual void didReadRules() { }

    // True: ruleFailed() is told about every rule dropped because it failed
    // to parse, to convert or to be trusted: the 0-based index of its line,
    // the rule text and the error's text form. Parse failures come first, in
    // line order. A list is then converted on the calling thread alone.
    virtual bool observesFailures() const { return false; }
    virtual void ruleFailed(std::size_t /*lineIndex*/, std::string_view /*text*/, std::string_view /*error*/) { }
};

// A client that only hears of failures, for a tool that explains them:
//
//   FailureReporter reporter([](std::size_t line, std::string_view text, std::string_view error) { ... });
//   converter.convertText(text, { .client = &reporter });
class FailureReporter final : public ConversionClient {
public:
    using Report = std::function<void(std::size_t lineIndex, std::string_view text, std::string_view error)>;
    explicit FailureReporter(Report report) : report_(std::move(report)) { }

    bool observesFailures() const override { return true; }
    void ruleFailed(std::size_t lineIndex, std::string_view text, std::string_view error) override { report_(lineIndex, text, error); }

private:
    Report report_;
};

} // namespace velmora
