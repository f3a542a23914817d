#include "ContentBlockerEngine/ContentBlockerContainer.h"

#include "ContentBlockerConverter/Support/Text.h"
#include "ContentBlockerEngine/EntryReader.h"
#include "ContentBlockerEngine/JsonRead.h"
#include "ContentBlockerEngine/NestedClasses.h"
#include "ContentBlockerEngine/StoredEngineReader.h"

#include <algorithm>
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

// The rule's domain lists, for an address that has a host.
bool domainsAdmit(const BlockerRule& rule, std::string_view host)
{
    if (rule.ifDomain && !rule.ifDomain->empty() && !hostMatchesAny(host, *rule.ifDomain))
        return false;
    if (rule.unlessDomain && !rule.unlessDomain->empty() && hostMatchesAny(host, *rule.unlessDomain))
        return false;
    return true;
}

void contribute(BlockerData& data, const BlockerRule& rule)
{
    auto add = [](std::vector<std::string>& list, const std::optional<std::string>& value) {
        if (value && !value->empty())
            list.push_back(*value);
    };
    if (rule.type == "script"sv)
        add(data.scripts, rule.script);
    else if (rule.type == "css-extended"sv)
        add(data.cssExtended, rule.css);
    else if (rule.type == "css-inject"sv)
        add(data.cssInject, rule.css);
    else if (rule.type == "scriptlet"sv)
        add(data.scriptlets, rule.scriptletParam);
}

} // namespace

ContentBlockerContainer::ContentBlockerContainer() = default;
ContentBlockerContainer::ContentBlockerContainer(ContentBlockerContainer&&) noexcept = default;
ContentBlockerContainer& ContentBlockerContainer::operator=(ContentBlockerContainer&&) noexcept = default;
ContentBlockerContainer::~ContentBlockerContainer() = default;

ContentBlockerContainer::ContentBlockerContainer(std::vector<BlockerRule> rules, NetworkEngine index)
    : blockerRules_(std::move(rules))
    , networkEngine_(std::move(index))
    , compiledFilters_(blockerRules_.size())
{
}

std::expected<void, EngineFailure> ContentBlockerContainer::loadJson(std::string_view json)
{
    if (!text::isValidUtf8(json))
        return std::unexpected(ContentBlockerError::invalidJson(std::string(json)));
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
    for (BlockerRule& rule : rules) {
        blockerRules_.push_back(std::move(rule));
        compiledFilters_.emplace_back();
    }
    NetworkEngine index(NetworkEngine::defaultShortcutLength);
    index.addRules(blockerRules_);
    networkEngine_ = std::move(index);
    return {};
}

bool ContentBlockerContainer::urlFilterPasses(std::uint32_t position, std::string_view address) const
{
    const std::string& filter = *blockerRules_[position].urlFilter;
    if (filter == ".*"sv || filter == R"(^[htpsw]+:\/\/)"sv)
        return true;
    CompiledFilter& compiled = compiledFilters_[position];
    std::call_once(compiled.once, [&] {
        RE2::Options options;
        options.set_log_errors(false);
        // Classes nested as the platform reads them; a filter that cannot be
        // expressed for RE2 (only a restored engine still holds one) passes nothing.
        auto flattened = flattenNestedClasses(filter);
        if (!flattened)
            return;
        auto expression = std::make_unique<RE2>(*flattened, options);
        if (expression->ok())
            compiled.expression = std::move(expression);
    });
    return compiled.expression && RE2::PartialMatch(address, *compiled.expression);
}

BlockerData ContentBlockerContainer::getBlockerData(const Url& url) const
{
    BlockerData data;
    NetworkEngine::Positions candidates = networkEngine_.matchRules(url);
    std::sort(candidates.begin(), candidates.end());

    const std::string& address = url.absoluteString();
    const std::optional<std::string>& host = url.host();
    std::optional<std::string> lowerCasedAddress;

    // From the last rule down: an accepted exception that covers the page
    // ends the walk, so it cancels every rule before it. An exception about
    // other resources (scripts, images, ...) says nothing about the page and
    // is passed over.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        const BlockerRule& rule = blockerRules_[*it];
        if (!rule.urlFilter || rule.urlFilter->empty())
            continue;
        bool accepted = false;
        // An empty stored shortcut would be "contained" in every address; it accepts nothing.
        if (rule.shortcut && !rule.shortcut->empty()) {
            if (!lowerCasedAddress)
                lowerCasedAddress = text::toLower(address);
            accepted = lowerCasedAddress->find(*rule.shortcut) != std::string::npos;
        }
        if (!accepted) {
            if (!host || !domainsAdmit(rule, *host) || !urlFilterPasses(*it, address))
                continue;
        }
        if (rule.type == "ignore-previous-rules"sv) {
            if (rule.coversPage())
                break;
            continue;
        }
        contribute(data, rule);
    }
    return data;
}

void ContentBlockerContainer::appendJson(std::string& out) const
{
    out.append("{\"blockerRules\":[");
    for (std::size_t i = 0; i < blockerRules_.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        blockerRules_[i].appendJson(out);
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
