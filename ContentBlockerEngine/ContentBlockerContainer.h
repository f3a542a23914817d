#pragma once

#include "ContentBlockerEngine/ArrayStore.h"
#include "ContentBlockerEngine/BlockerData.h"
#include "ContentBlockerEngine/BlockerRule.h"
#include "ContentBlockerEngine/EngineErrors.h"
#include "ContentBlockerEngine/HostPatternSet.h"
#include "ContentBlockerEngine/LazyBlocks.h"
#include "ContentBlockerEngine/NetworkEngine.h"
#include "ContentBlockerEngine/Url.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace velmora {

namespace engine {
class StoredEngineReader;
class EngineImage;
}

// The advanced-blocking rules in input order, with the index over them, and
// the exact rule selection for an address.
//
//   ContentBlockerContainer container;
//   if (auto loaded = container.loadJson(advancedJson); !loaded)
//       report(describe(loaded.error()));
//   BlockerData data = container.getBlockerData(*Url::parse("https://example.org/"));
//
// Lookups may run in parallel with each other (they only read, apart from
// each rule's summary, the url-filters' compiled expressions and the sets
// over long domain lists, which are made once per rule under a once-flag and
// then kept); not with a load into the same container.
class ContentBlockerContainer {
public:
    // No rules, and an index with shortcut length 5 and empty tables.
    ContentBlockerContainer();
    ContentBlockerContainer(ContentBlockerContainer&&) noexcept;
    ContentBlockerContainer& operator=(ContentBlockerContainer&&) noexcept;
    ~ContentBlockerContainer();

    // Appends the entries of a JSON array in the content-blocker format
    // (BlockerEntryEncoder's) as rules, then builds a new index over all
    // rules. Text that is not UTF-8 fails with ContentBlockerError::invalidJson;
    // text that is not such an array fails with the reader's JsonReaderError.
    // The whole text is decoded first: a failed call adds no rule and keeps
    // the old index.
    std::expected<void, EngineFailure> loadJson(std::string_view json);

    // The scripts, scriptlets and style sheets for an address.
    BlockerData getBlockerData(const Url& url) const;
    // The same as getBlockerData(url).toJson(), without copying the texts twice.
    std::string blockerDataJson(const Url& url) const;
    // The same as an immutable, shared text. Every answer that selects
    // nothing is one text, made once and shared.
    std::shared_ptr<const std::string> sharedBlockerDataJson(const Url& url) const;

    // Every rule, in input order. A container opened from an image (see
    // EngineImage.h) reads them all from it on the first call.
    const std::vector<BlockerRule>& blockerRules() const;
    std::size_t ruleCount() const { return facts_.size(); }
    const NetworkEngine& networkEngine() const { return networkEngine_; }

    // The stored form: {"blockerRules":[...],"networkEngine":{...}}.
    void appendJson(std::string& out) const;
    // Reads the stored form as it stands; the index is not rebuilt. Index
    // positions outside the rule list fail the read.
    static std::expected<ContentBlockerContainer, JsonReaderError> fromStored(std::string_view json, std::string_view path);

private:
    friend class engine::StoredEngineReader;
    friend class engine::EngineImage;

    // A rule's summary for the walk, made on its first lookup: most
    // candidates are refused on it alone, before the rule itself is read.
    enum class Summary : std::uint8_t {
        unknown,
        ready,
        refusesAll, // ready, and the url-filter cannot be expressed: it passes nothing
    };
    static constexpr std::size_t kNeedleCapacity = 8;

    // What a lookup needs to know of a rule, read once when it arrives (the
    // summary when the rule is first a candidate). One small record per
    // rule, side by side and each within one cache line, so that a
    // candidate costs one line.
    struct alignas(32) RuleFacts {
        // Byte pairs (see AddressSummary) of the shortcut and of the texts
        // every match of the url-filter holds: an address lacking one of
        // them holds no such text, and is refused without a search.
        std::uint64_t shortcutPairs = 0;
        std::uint64_t needlePairs = 0;
        ActionType action = ActionType::other;
        bool hasUrlFilter = false;    // present and not empty
        bool hasShortcut = false;     // present and not empty
        bool anyAddress = false;      // ".*" or "^[htpsw]+:\/\/": passes without an expression
        bool coversPage = false;      // see BlockerRule::coversPage
        bool manyDomains = false;     // "ifDomain" long enough for a HostPatternSet
        // The summary's fields are written once under LookupAids::summaryOnce,
        // then published through `summary` (read and written atomically,
        // with acquire and release).
        Summary summary = Summary::unknown;
        std::uint8_t needleLength = 0; // 0: no text is known to be held
        char needle[kNeedleCapacity] = {}; // the start of the longest such text
    };

    // Made for a rule on first use. A url-filter that does not compile
    // leaves `expression` null, and that is remembered too.
    struct LookupAids {
        std::once_flag summaryOnce;
        std::once_flag filterOnce;
        std::unique_ptr<re2::RE2> expression;
        // Texts every match holds: an address without one of them is
        // refused without running the expression.
        std::vector<std::string> literals;
        std::once_flag domainsOnce;
        std::unique_ptr<engine::HostPatternSet> ifDomains;
        // A rule of an image, read from its stored JSON on first use.
        std::once_flag ruleOnce;
        std::unique_ptr<BlockerRule> rule;
    };

    // The texts a lookup selects, where the rules keep them.
    struct Selection {
        std::vector<const std::string*> scripts;
        std::vector<const std::string*> cssExtended;
        std::vector<const std::string*> cssInject;
        std::vector<const std::string*> scriptlets;
    };

    ContentBlockerContainer(std::vector<BlockerRule> rules, NetworkEngine index);
    void addFacts();
    // The rule at `position`: from the rules, or read from the image.
    const BlockerRule& ruleAt(std::uint32_t position) const;
    void select(const Url& url, Selection& selection) const;
    // The selection for `url`, in lists this thread reuses.
    const Selection& reusedSelection(const Url& url) const;
    bool domainsAdmit(std::uint32_t position, std::string_view host, std::optional<engine::HostTails>& tails) const;
    bool urlFilterPasses(std::uint32_t position, std::string_view address) const;
    // What the walk knows of an address before it reads a rule (defined
    // with the walk).
    struct AddressSummary;
    // The rule's facts with their summary made.
    const RuleFacts& summarized(std::uint32_t position) const;
    void summarize(std::uint32_t position) const;

    // Empty while the rules are only in the image.
    mutable std::vector<BlockerRule> blockerRules_;
    NetworkEngine networkEngine_;
    // An opened image: what keeps its bytes, and where each rule's stored
    // JSON is in them (read when the rule is first needed).
    struct ImageRules {
        std::shared_ptr<const void> owner;
        engine::ArrayStore<std::uint32_t> spans; // offset, length per rule, into `text`
        std::string_view text;
        std::once_flag readAllOnce;
        std::string_view ruleText(std::uint32_t position) const;
    };
    std::unique_ptr<ImageRules> image_;
    // An image's facts are read in place, their summaries made when it was
    // written; the others' summaries are made on a rule's first lookup
    // (hence mutable).
    mutable engine::ArrayStore<RuleFacts> facts_;
    // One per rule, made when a lookup first needs it (a once-flag can
    // neither move nor copy).
    engine::LazyBlocks<LookupAids> aids_;
};

} // namespace velmora
