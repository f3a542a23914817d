#include "ContentBlockerEngine/NetworkEngine.h"

#include "ContentBlockerEngine/Characters.h"
#include "ContentBlockerEngine/RequiredLiterals.h"
#include "ContentBlockerEngine/StoredEngineReader.h"
#include "Text/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace velmora {

namespace {

void appendNumber(std::string& out, std::int64_t value)
{
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

void appendPositions(std::string& out, std::span<const std::uint32_t> positions)
{
    out.push_back('[');
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        appendNumber(out, positions[i]);
    }
    out.push_back(']');
}

template <typename Map, typename AppendValue>
void appendMap(std::string& out, const Map& map, AppendValue appendValue)
{
    out.push_back('[');
    bool first = true;
    for (std::size_t entry : map.sortedOrder()) {
        if (!first)
            out.push_back(',');
        first = false;
        appendNumber(out, map.keyAt(entry));
        out.push_back(',');
        appendValue(out, map.valueAt(entry));
    }
    out.push_back(']');
}

} // namespace

NetworkEngine::NetworkEngine(std::int64_t shortcutLength)
    : shortcutLength_(shortcutLength)
{
}

std::uint32_t NetworkEngine::lookupHash(std::string_view text)
{
    if (text.empty())
        return 0;
    std::uint32_t hash = 5381;
    for (std::size_t offset = 0; offset < text.size();)
        hash = hash * 33 + static_cast<std::uint32_t>(engine::nextScalar(text, offset));
    return hash;
}

void NetworkEngine::addRules(std::span<const BlockerRule> rules)
{
    // Filed first, then sorted into the tables at once.
    Filings shortcuts;
    Filings domains;
    std::size_t domainCount = 0;
    for (const BlockerRule& rule : rules)
        domainCount += rule.ifDomain ? rule.ifDomain->size() : 0;
    domains.reserve(domainCount);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        auto position = static_cast<std::uint32_t>(i);
        if (addRuleToShortcutsTable(rules[i], position, shortcuts) || addRuleToDomainsTable(rules[i], position, domains))
            continue;
        // Within one call positions only grow, so the common case needs no search.
        bool listed = !otherRules_.empty() && otherRules_.back() >= position
            && std::find(otherRules_.begin(), otherRules_.end(), position) != otherRules_.end();
        if (!listed)
            otherRules_.push_back(position);
    }
    shortcutsLookupTable_.file(shortcuts);
    domainsLookupTable_.file(domains);
}

bool NetworkEngine::isAnyUrlShortcut(std::string_view shortcut)
{
    const std::size_t length = text::characterCount(shortcut);
    return (length < 6 && text::hasCharacterPrefix(shortcut, "ws:"))
        || (length < 7 && text::hasCharacterPrefix(shortcut, "|ws"))
        || (length < 9 && text::hasCharacterPrefix(shortcut, "http"))
        || (length <= 9 && text::hasCharacterPrefix(shortcut, "|http"));
}

namespace {

// Expression syntax that marks a shortcut as taken from an expression; an
// unescaped "." alone does not (plain shortcuts keep their dots).
constexpr std::string_view kExpressionSyntax = R"(\^$[]()|*+?{})";

} // namespace

bool NetworkEngine::addRuleToShortcutsTable(const BlockerRule& rule, std::uint32_t position, Filings& filings)
{
    if (!rule.shortcut || shortcutLength_ < 1)
        return false;
    const std::string& shortcut = *rule.shortcut;
    const auto windowLength = static_cast<std::size_t>(shortcutLength_);
    if (text::characterCount(shortcut) < windowLength || isAnyUrlShortcut(shortcut))
        return false;

    // The window used least so far; the earliest of equally used ones.
    std::uint32_t bestHash = 0;
    std::int64_t bestCount = 0;
    bool found = false;
    auto consider = [&](std::string_view window) {
        std::uint32_t hash = lookupHash(window);
        const std::int64_t* count = shortcutsHistogram_.find(hash);
        std::int64_t used = count ? *count : 0;
        if (!found || used < bestCount) {
            bestHash = hash;
            bestCount = used;
            found = true;
        }
    };
    if (shortcut.find_first_of(kExpressionSyntax) == std::string::npos) {
        engine::forEachCharacterWindow(shortcut, windowLength, consider);
    } else {
        // A shortcut taken from a converter-style filter keeps its expression
        // syntax ("[htpsw]+:\/\/([a-z0-9-]+\.)*example\.org..."). Windows across
        // that syntax, or inside classes and groups, occur in no address, so
        // a rule filed under one would never be a candidate: only the text
        // every matching address must contain is windowed.
        for (const std::string& literal : engine::requiredLiterals(shortcut))
            engine::forEachCharacterWindow(literal, windowLength, consider);
    }
    if (!found)
        return false;
    shortcutsHistogram_[bestHash] = bestCount + 1;
    filings.push_back({ bestHash, position });
    return true;
}

bool NetworkEngine::addRuleToDomainsTable(const BlockerRule& rule, std::uint32_t position, Filings& filings)
{
    if (!rule.ifDomain || rule.ifDomain->empty())
        return false;
    for (std::string_view domain : *rule.ifDomain) {
        if (domain.starts_with('*'))
            domain.remove_prefix(1);
        filings.push_back({ lookupHash(domain), position });
    }
    return true;
}

NetworkEngine::Positions NetworkEngine::matchRules(const Url& url) const
{
    Positions candidates;
    matchRules(url, candidates);
    return candidates;
}

void NetworkEngine::matchRules(const Url& url, Positions& out) const
{
    matchShortcuts(url.absoluteString(), out);
    matchDomains(url.host() ? std::string_view(*url.host()) : std::string_view {}, out);
    out.insert(out.end(), otherRules_.begin(), otherRules_.end());
}

void NetworkEngine::matchShortcuts(std::string_view text, Positions& out) const
{
    if (shortcutLength_ < 1 || shortcutsLookupTable_.empty())
        return;
    const auto length = static_cast<std::size_t>(shortcutLength_);
    auto probe = [&](std::uint32_t hash) {
        if (auto positions = shortcutsLookupTable_.find(hash))
            out.insert(out.end(), positions->begin(), positions->end());
    };
    if (!engine::isPlainAscii(text)) {
        engine::forEachCharacterWindow(text, length, [&](std::string_view window) { probe(lookupHash(window)); });
        return;
    }
    // A character is a byte and a scalar here, so each window's hash follows
    // from the one before: drop the leaving byte's term, shift, add the new byte.
    if (text.size() < length)
        return;
    std::uint32_t leadFactor = 1; // 33^(length - 1)
    for (std::size_t i = 1; i < length; ++i)
        leadFactor *= 33;
    const std::uint32_t seedTerm = 5381 * leadFactor * 33; // 5381 * 33^length
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // Most windows are in no list: the filter, kept in registers, turns them
    // away; the table is asked only for the rest.
    const PositionTable::Filter filter = shortcutsLookupTable_.filter();
    std::uint32_t hash = 5381;
    for (std::size_t i = 0; i < length; ++i)
        hash = hash * 33 + bytes[i];
    if (filter.mayHold(hash))
        shortcutsLookupTable_.appendList(hash, out);
    std::uint32_t rest = hash - seedTerm; // the hash without its seed term
    for (std::size_t start = 1; start + length <= text.size(); ++start) {
        rest = (rest - bytes[start - 1] * leadFactor) * 33 + bytes[start + length - 1];
        if (filter.mayHold(rest + seedTerm)) [[unlikely]]
            shortcutsLookupTable_.appendList(rest + seedTerm, out);
    }
}

void NetworkEngine::matchDomains(std::string_view host, Positions& out) const
{
    if (host.empty() || domainsLookupTable_.empty())
        return;
    auto probe = [&](std::string_view suffix) {
        if (auto positions = domainsLookupTable_.find(lookupHash(suffix)))
            out.insert(out.end(), positions->begin(), positions->end());
    };
    const bool wellFormed = !host.starts_with('.') && !host.ends_with('.') && host.find("..") == std::string_view::npos;
    if (wellFormed) {
        // Every suffix is a tail of the host: no copies. The table is large
        // and each probe a likely miss: all are asked for first, so that
        // they overlap.
        std::uint32_t hashes[32];
        std::size_t count = 0;
        if (text::isAscii(host)) {
            // A byte is a scalar here: each suffix's hash follows from the
            // shorter one, as 5381 * 33^length + sum.
            std::uint32_t sum = 0;
            std::uint32_t power = 1; // 33^length
            for (std::size_t i = host.size(); i-- > 0 && count < std::size(hashes);) {
                sum += static_cast<unsigned char>(host[i]) * power;
                power *= 33;
                if (i == 0 || host[i - 1] == '.') {
                    hashes[count] = 5381 * power + sum;
                    domainsLookupTable_.prefetch(hashes[count++]);
                }
            }
        } else {
            for (std::size_t end = host.size(); end != std::string_view::npos && count < std::size(hashes);) {
                std::size_t dot = end == 0 ? std::string_view::npos : host.rfind('.', end - 1);
                hashes[count] = lookupHash(host.substr(dot == std::string_view::npos ? 0 : dot + 1));
                domainsLookupTable_.prefetch(hashes[count++]);
                if (dot == std::string_view::npos)
                    break;
                end = dot;
            }
        }
        if (count == std::size(hashes)) {
            // More pieces than that: probe them as they come.
            for (std::size_t end = host.size(); end != std::string_view::npos;) {
                std::size_t dot = end == 0 ? std::string_view::npos : host.rfind('.', end - 1);
                probe(host.substr(dot == std::string_view::npos ? 0 : dot + 1));
                if (dot == std::string_view::npos)
                    break;
                end = dot;
            }
            return;
        }
        for (std::size_t i = 0; i < count; ++i)
            if (auto positions = domainsLookupTable_.find(hashes[i]))
                out.insert(out.end(), positions->begin(), positions->end());
        return;
    }
    // Empty pieces (leading, trailing or doubled dots) take no part.
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0; start <= host.size();) {
        std::size_t dot = host.find('.', start);
        if (dot == std::string_view::npos)
            dot = host.size();
        if (dot > start)
            pieces.push_back(host.substr(start, dot - start));
        start = dot + 1;
    }
    std::string suffix;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        suffix = suffix.empty() ? std::string(*piece) : std::string(*piece) + "." + suffix;
        probe(suffix);
    }
}

void NetworkEngine::appendJson(std::string& out) const
{
    out.append("{\"shortcutLength\":");
    appendNumber(out, shortcutLength_);
    out.append(",\"domainsLookupTable\":");
    appendMap(out, domainsLookupTable_, appendPositions);
    out.append(",\"shortcutsLookupTable\":");
    appendMap(out, shortcutsLookupTable_, appendPositions);
    out.append(",\"shortcutsHistogram\":");
    appendMap(out, shortcutsHistogram_, appendNumber);
    out.append(",\"otherRules\":");
    appendPositions(out, otherRules_);
    out.push_back('}');
}

std::expected<NetworkEngine, JsonReaderError> NetworkEngine::fromStored(std::string_view json, std::size_t ruleCount, std::string_view path)
{
    return engine::StoredEngineReader::readIndex(json, ruleCount, path);
}

} // namespace velmora
