#include "ContentBlockerEngine/ContentBlockerContainer.h"

#include "ContentBlockerEngine/EntryReader.h"
#include "ContentBlockerEngine/JsonRead.h"
#include "ContentBlockerEngine/NestedClasses.h"
#include "ContentBlockerEngine/RequiredLiterals.h"
#include "ContentBlockerEngine/StoredEngineReader.h"
#include "Text/Text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <re2/re2.h>

namespace velmora {

using namespace std::string_view_literals;

namespace {

// A host matches "example.com" exactly, and "*example.com" when it ends with
// "example.com" (so "badexample.com" matches too).
bool hostMatches(std::string_view host, std::string_view domain)
{
    if (host == domain)
        return true;
    return domain.starts_with('*') && host.ends_with(domain.substr(1));
}

bool hostMatchesAny(std::string_view host, const std::vector<std::string>& domains)
{
    return std::any_of(domains.begin(), domains.end(), [host](const std::string& domain) { return hostMatches(host, domain); });
}

// A rule's shortcut ("" for a rule of an image that did not read).
std::string_view shortcutOf(const BlockerRule& rule)
{
    return rule.shortcut ? std::string_view(*rule.shortcut) : std::string_view("\n\n");
}

// Lists up to this long are checked entry by entry; longer ones get a HostPatternSet.
constexpr std::size_t kLinearDomainList = 8;

} // namespace

ContentBlockerContainer::ContentBlockerContainer() = default;
ContentBlockerContainer::ContentBlockerContainer(ContentBlockerContainer&&) noexcept = default;
ContentBlockerContainer& ContentBlockerContainer::operator=(ContentBlockerContainer&&) noexcept = default;
ContentBlockerContainer::~ContentBlockerContainer() = default;

ContentBlockerContainer::ContentBlockerContainer(std::vector<BlockerRule> rules, NetworkEngine index)
    : blockerRules_(std::move(rules))
    , networkEngine_(std::move(index))
{
    addFacts();
}

void ContentBlockerContainer::addFacts()
{
    std::vector<RuleFacts>& facts = facts_.own();
    facts.reserve(blockerRules_.size());
    for (std::size_t i = facts.size(); i < blockerRules_.size(); ++i) {
        const BlockerRule& rule = blockerRules_[i];
        const bool hasUrlFilter = rule.urlFilter && !rule.urlFilter->empty();
        facts.push_back({
            .action = actionTypeOf(rule.type),
            .hasUrlFilter = hasUrlFilter,
            .hasShortcut = rule.shortcut && !rule.shortcut->empty(),
            .anyAddress = hasUrlFilter && (*rule.urlFilter == ".*"sv || *rule.urlFilter == R"(^[htpsw]+:\/\/)"sv),
            .coversPage = rule.coversPage(),
            .manyDomains = rule.ifDomain && rule.ifDomain->size() > kLinearDomainList,
        });
    }
    facts_.sync();
    aids_.resize(facts.size());
}

const std::vector<BlockerRule>& ContentBlockerContainer::blockerRules() const
{
    if (image_) {
        std::call_once(image_->readAllOnce, [&] {
            std::vector<BlockerRule> rules;
            rules.reserve(facts_.size());
            for (std::uint32_t i = 0; i < facts_.size(); ++i)
                rules.push_back(ruleAt(i));
            blockerRules_ = std::move(rules);
        });
    }
    return blockerRules_;
}

const BlockerRule& ContentBlockerContainer::ruleAt(std::uint32_t position) const
{
    if (!image_)
        return blockerRules_[position];
    LookupAids& aids = aids_[position];
    std::call_once(aids.ruleOnce, [&] {
        auto read = BlockerRule::fromStored(image_->ruleText(position), "rule");
        // A rule that does not read applies nowhere: without a url-filter
        // and a shortcut, the walk accepts it for no address.
        aids.rule = std::make_unique<BlockerRule>(read ? std::move(*read) : BlockerRule {});
    });
    return *aids.rule;
}

std::string_view ContentBlockerContainer::ImageRules::ruleText(std::uint32_t position) const
{
    // Checked here rather than on opening: a rule outside the text reads as
    // nothing, and so applies nowhere.
    if (std::size_t{position} * 2 + 1 >= spans.size())
        return {};
    const std::uint32_t offset = spans[std::size_t{position} * 2], length = spans[std::size_t{position} * 2 + 1];
    if (offset > text.size() || length > text.size() - offset)
        return {};
    return text.substr(offset, length);
}

std::expected<void, EngineFailure> ContentBlockerContainer::loadJson(std::string_view json)
{
    if (!text::isValidUtf8(json))
        return std::unexpected(ContentBlockerError::invalidJson(std::string(json)));
    if (image_) {
        // More rules join the ones of the image: they are all read first,
        // and what viewed its bytes gets copies of its own before they go.
        blockerRules();
        facts_.own();
        networkEngine_ = NetworkEngine(networkEngine_);
        image_.reset();
    }
    // A filter the lookup would read otherwise than the platform does is
    // refused here, with its reason, rather than answered differently.
    auto checkFilter = [](const BlockerRule& rule, std::size_t index) -> std::optional<JsonReaderError> {
        if (!rule.urlFilter)
            return std::nullopt;
        if (auto flattened = flattenNestedClasses(*rule.urlFilter); !flattened)
            return engine::invalidValue(engine::concat("[", index, "].trigger.url-filter"), flattened.error());
        return std::nullopt;
    };
    auto read = engine::readEntries(json, checkFilter);
    if (!read)
        return std::unexpected(read.error());
    std::vector<BlockerRule>& rules = *read;

    blockerRules_.reserve(blockerRules_.size() + rules.size());
    for (BlockerRule& rule : rules)
        blockerRules_.push_back(std::move(rule));
    addFacts();
    NetworkEngine index(NetworkEngine::defaultShortcutLength);
    index.addRules(blockerRules_);
    networkEngine_ = std::move(index);
    return {};
}

bool ContentBlockerContainer::domainsAdmit(std::uint32_t position, std::string_view host, std::optional<engine::HostTails>& tails) const
{
    const BlockerRule& rule = ruleAt(position);
    if (rule.ifDomain && !rule.ifDomain->empty()) {
        if (facts_[position].manyDomains) {
            LookupAids& aids = aids_[position];
            std::call_once(aids.domainsOnce, [&] { aids.ifDomains = std::make_unique<engine::HostPatternSet>(*rule.ifDomain); });
            if (!tails)
                tails.emplace(host);
            if (!aids.ifDomains->matchesAny(*rule.ifDomain, *tails))
                return false;
        } else if (!hostMatchesAny(host, *rule.ifDomain)) {
            return false;
        }
    }
    if (rule.unlessDomain && !rule.unlessDomain->empty() && hostMatchesAny(host, *rule.unlessDomain))
        return false;
    return true;
}

bool ContentBlockerContainer::urlFilterPasses(std::uint32_t position, std::string_view address) const
{
    if (facts_[position].anyAddress)
        return true;
    LookupAids& aids = aids_[position];
    std::call_once(aids.filterOnce, [&] {
        RE2::Options options;
        options.set_log_errors(false);
        // Classes nested as the platform reads them; a filter that cannot be
        // expressed for RE2 (only a restored engine still holds one) passes nothing.
        const BlockerRule& rule = ruleAt(position);
        if (!rule.urlFilter)
            return;
        auto flattened = flattenNestedClasses(*rule.urlFilter);
        if (!flattened)
            return;
        auto expression = std::make_unique<RE2>(*flattened, options);
        if (!expression->ok())
            return;
        aids.expression = std::move(expression);
        aids.literals = engine::literalsEveryMatchHolds(*flattened);
    });
    if (!aids.expression)
        return false;
    for (const std::string& literal : aids.literals)
        if (address.find(literal) == std::string_view::npos)
            return false;
    return RE2::PartialMatch(address, *aids.expression);
}

namespace {

// The byte pairs of a text, hashed to 64 bits.
std::uint64_t pairsOf(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::uint64_t pairs = 0;
    std::uint32_t previous = bytes[0];
    for (std::size_t i = 1; i < text.size(); ++i) {
        const std::uint32_t current = bytes[i];
        pairs |= std::uint64_t { 1 } << (((previous << 8 | current) * 0x9E3779B1u) >> 26);
        previous = current;
    }
    return pairs;
}

// For ASCII text only. Eight bytes at a time: a byte below 0x80 reaches
// 0x80 by adding 0x3F when it is at least 'A', by adding 0x25 when it is
// above 'Z', and never carries into the next byte.
bool hasAsciiCapital(std::string_view text)
{
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if ((word + 0x3F3F3F3F3F3F3F3Full) & ~(word + 0x2525252525252525ull) & kHighBits)
            return true;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i] - 'A') < 26)
            return true;
    return false;
}

} // namespace

// An address as the walk asks about it: its byte pairs (a text whose pairs
// are not all among them is not in the address) and its lower-cased form,
// made once a shortcut needs it.
struct ContentBlockerContainer::AddressSummary {
    std::string_view text;
    std::uint64_t pairs = 0;
    // ASCII without capitals: lower-casing leaves it as it is.
    bool lowerCaseAlready = false;
    // Reused by every lookup on this thread.
    std::string& lowerCased;
    bool lowerCasedMade = false;

    AddressSummary(std::string_view address, std::string& buffer)
        : text(address)
        , pairs(pairsOf(address))
        , lowerCaseAlready(text::isAscii(address) && !hasAsciiCapital(address))
        , lowerCased(buffer)
    {
    }

    // Whether a text with these pairs may be in the address as it is, or
    // in its lower-cased form (as text::toLower makes it).
    bool mayHold(std::uint64_t textPairs) const { return (textPairs & ~pairs) == 0; }
    bool lowerCasedMayHold(std::uint64_t textPairs) const { return !lowerCaseAlready || mayHold(textPairs); }

    std::string_view lowerCasedText()
    {
        if (lowerCaseAlready)
            return text;
        if (!lowerCasedMade) {
            lowerCased = text::toLower(text);
            lowerCasedMade = true;
        }
        return lowerCased;
    }
};

inline const ContentBlockerContainer::RuleFacts& ContentBlockerContainer::summarized(std::uint32_t position) const
{
    const RuleFacts& facts = facts_[position];
    // Only loaded; an image's facts, read in place, all have their summary.
    if (std::atomic_ref(const_cast<Summary&>(facts.summary)).load(std::memory_order_acquire) == Summary::unknown) [[unlikely]]
        summarize(position);
    return facts;
}

void ContentBlockerContainer::summarize(std::uint32_t position) const
{
    // Never an image's (see summarized): its facts are not changed in place.
    if (facts_.isView())
        return;
    RuleFacts& facts = facts_.mutableAt(position);
    std::call_once(aids_[position].summaryOnce, [&] {
        const BlockerRule& rule = ruleAt(position);
        if (facts.hasShortcut)
            facts.shortcutPairs = pairsOf(*rule.shortcut);
        // A filter the lookup cannot express passes nothing (see urlFilterPasses).
        Summary made = Summary::refusesAll;
        if (facts.hasUrlFilter && !facts.anyAddress) {
            if (auto flattened = flattenNestedClasses(*rule.urlFilter)) {
                // Any part of such a text is held too: the start of the
                // longest, which refuses the most addresses, is the needle.
                const std::vector<std::string> literals = engine::literalsEveryMatchHolds(*flattened);
                std::string_view longest;
                for (const std::string& literal : literals) {
                    facts.needlePairs |= pairsOf(literal);
                    if (literal.size() > longest.size())
                        longest = literal;
                }
                facts.needleLength = static_cast<std::uint8_t>(std::min(longest.size(), kNeedleCapacity));
                std::copy_n(longest.data(), facts.needleLength, facts.needle);
                made = Summary::ready;
            }
        } else {
            made = Summary::ready;
        }
        std::atomic_ref(facts.summary).store(made, std::memory_order_release);
    });
}

void ContentBlockerContainer::select(const Url& url, Selection& selection) const
{
    // Reused by every lookup on this thread.
    thread_local NetworkEngine::Positions candidates;
    thread_local std::string lowerCasedAddress;
    candidates.clear();
    networkEngine_.matchRules(url, candidates);
    std::sort(candidates.begin(), candidates.end());
    // An image's index is read as it is: a position past the rules names none.
    while (!candidates.empty() && candidates.back() >= facts_.size())
        candidates.pop_back();

    // The candidates are scattered over the rules: ask for all their facts
    // at once, so that the misses overlap rather than come one after another
    // in the walk below. Most candidates are refused on their facts alone;
    // the rules themselves are read for the few that remain.
    for (std::uint32_t position : candidates)
        __builtin_prefetch(&facts_[position]);

    AddressSummary address(url.absoluteString(), lowerCasedAddress);
    const std::optional<std::string>& host = url.host();
    std::optional<engine::HostTails> tails;

    // From the last rule down: an accepted exception that covers the page
    // ends the walk, so it cancels every rule before it. An exception about
    // other resources (scripts, images, ...) says nothing about the page and
    // is passed over.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        if (!facts_[*it].hasUrlFilter)
            continue;
        const RuleFacts& facts = summarized(*it);
        // An empty stored shortcut would be "contained" in every address; it accepts nothing.
        bool accepted = facts.hasShortcut && address.lowerCasedMayHold(facts.shortcutPairs)
            && address.lowerCasedText().find(shortcutOf(ruleAt(*it))) != std::string_view::npos;
        if (!accepted) {
            if (!host)
                continue;
            // The needle first: it refuses most candidates without their domain lists.
            if (!facts.anyAddress) {
                if (facts.summary == Summary::refusesAll || !address.mayHold(facts.needlePairs)
                    || address.text.find(std::string_view(facts.needle, facts.needleLength)) == std::string_view::npos)
                    continue;
            }
            if (!domainsAdmit(*it, *host, tails) || !urlFilterPasses(*it, address.text))
                continue;
        }
        const BlockerRule& rule = ruleAt(*it);
        auto add = [](std::vector<const std::string*>& list, const std::optional<std::string>& value) {
            if (value && !value->empty())
                list.push_back(&*value);
        };
        switch (facts.action) {
        case ActionType::ignorePreviousRules:
            if (facts.coversPage)
                return;
            break;
        case ActionType::script:
            add(selection.scripts, rule.script);
            break;
        case ActionType::cssExtended:
            add(selection.cssExtended, rule.css);
            break;
        case ActionType::cssInject:
            add(selection.cssInject, rule.css);
            break;
        case ActionType::scriptlet:
            add(selection.scriptlets, rule.scriptletParam);
            break;
        case ActionType::other:
            break;
        }
    }
}

BlockerData ContentBlockerContainer::getBlockerData(const Url& url) const
{
    Selection selection;
    select(url, selection);
    auto texts = [](const std::vector<const std::string*>& list) {
        std::vector<std::string> out;
        out.reserve(list.size());
        for (const std::string* text : list)
            out.push_back(*text);
        return out;
    };
    return BlockerData {
        .scripts = texts(selection.scripts),
        .cssExtended = texts(selection.cssExtended),
        .cssInject = texts(selection.cssInject),
        .scriptlets = texts(selection.scriptlets),
    };
}

const ContentBlockerContainer::Selection& ContentBlockerContainer::reusedSelection(const Url& url) const
{
    // No allocation once warm.
    thread_local Selection selection;
    for (auto* list : { &selection.scripts, &selection.cssExtended, &selection.cssInject, &selection.scriptlets })
        list->clear();
    select(url, selection);
    return selection;
}

std::string ContentBlockerContainer::blockerDataJson(const Url& url) const
{
    const Selection& selection = reusedSelection(url);
    return velmora::blockerDataJson(selection.scripts, selection.cssExtended, selection.cssInject, selection.scriptlets);
}

std::shared_ptr<const std::string> ContentBlockerContainer::sharedBlockerDataJson(const Url& url) const
{
    const Selection& selection = reusedSelection(url);
    if (selection.scripts.empty() && selection.cssExtended.empty() && selection.cssInject.empty() && selection.scriptlets.empty()) {
        // Most addresses have nothing applied to them.
        static const auto nothing = std::make_shared<const std::string>(velmora::blockerDataJson({}, {}, {}, {}));
        return nothing;
    }
    return std::make_shared<const std::string>(
        velmora::blockerDataJson(selection.scripts, selection.cssExtended, selection.cssInject, selection.scriptlets));
}

void ContentBlockerContainer::appendJson(std::string& out) const
{
    out.append("{\"blockerRules\":[");
    const std::vector<BlockerRule>& rules = blockerRules();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        rules[i].appendJson(out);
    }
    out.append("],\"networkEngine\":");
    networkEngine_.appendJson(out);
    out.push_back('}');
}

std::expected<ContentBlockerContainer, JsonReaderError> ContentBlockerContainer::fromStored(std::string_view json, std::string_view path)
{
    return engine::StoredEngineReader::readContainer(json, path);
}

} // namespace velmora
