#include "ContentBlockerConverter/Compilation/BlockerEntryFactory.h"

#include "ContentBlockerConverter/Compilation/SafariRegex.h"
#include "ContentBlockerConverter/Entries/BrowserRequirements.h"
#include "ContentBlockerConverter/NetworkRules/NetworkRuleParser.h"
#include "ContentBlockerConverter/NetworkRules/SimpleRegex.h"
#include "ContentBlockerConverter/Rules/SyntaxError.h"
#include "Text/Text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velmora {
namespace {

constexpr std::string_view kAnyUrl = ".*";
// Used alone when the rule names no URL; kWebSocketAnyUrl adds `.*` so that an expression can
// follow it and match anywhere after the scheme.
constexpr std::string_view kWebSocketPrefix = R"(^wss?:\/\/)";
constexpr std::string_view kWebSocketAnyUrl = R"(^wss?:\/\/.*)";
// Takes the place of a leading `^` in a $path expression: the filter is matched against the whole
// URL, so scheme and host must be consumed before the path begins.
constexpr std::string_view kUrlPathPrefix = R"(^(https?:\/\/)([^\/]+))";

// Suffixes a "domain.*" wildcard expands to, most common first.
constexpr auto kWildcardSuffixes = std::to_array<std::string_view>({
    "com.bd", "com.np", "com", "net", "org", "co", "de", "ru", "fr", "me", "it", "nl", "io", "cc", "in", "pl", "xyz",
    "es", "se", "co.uk", "tv", "pro", "info", "site", "us", "online", "ch", "at", "eu", "top", "be", "cz", "biz", "fi",
    "one", "dk", "app", "ca", "to", "vip", "com.br", "no", "fun", "live", "mx", "ro", "ws", "pt", "club", "sk", "store",
    "com.au", "jp", "cloud", "hu", "gr", "my", "cl", "ie", "com.tr", "cn", "mobi", "life", "com.mx", "dev", "icu",
    "asia", "com.co", "si", "co.za", "shop", "uk", "lt", "lv", "space", "ee", "is", "id", "com.ua", "kz", "work",
    "co.in", "tech", "co.kr", "com.ar", "blog", "pw", "co.il", "ph", "su", "co.nz", "rs", "ai", "website", "bg", "ua",
    "ma", "world", "pe", "link",
});
// The test counts on 100 entries and on the places of the first, third and last, so adding or
// moving a suffix means changing it too.
static_assert(kWildcardSuffixes.size() == 100);

// These patterns carry no URL condition of their own, so convertNetworkRule answers them before it
// looks at the rule's expression.
bool isAnyUrlPattern(std::string_view pattern)
{
    return pattern == "||*" || pattern.empty() || pattern == "*" || pattern == "|*";
}

// The prefix tells the reader whether the expression came from the rule itself or from its $path
// modifier; the regex error's own description follows it.
ConversionError regexError(std::string_view prefix, const SafariRegexError& error)
{
    std::string message(prefix);
    message.append(error.description());
    return ConversionError(ConversionError::Kind::unsupportedRegExp, std::move(message));
}

// The browser takes only lower-case ASCII domains and rejects the whole list
// for one that is not. Host names are case-insensitive, so upper-case ASCII
// is lowered; a non-ASCII name left over (one the IDNA encoder could not
// express) cannot be written at all: false.
bool appendBrowserDomain(std::string& out, std::string_view name)
{
    // Nearly all names are written as the browser takes them already.
    if (text::isLowerCaseAscii(name)) {
        out.append(name);
        return true;
    }
    // When a non-ASCII byte turns up, `out` keeps the characters already added. The caller must
    // drop it on false, as convertDomains does by returning an error.
    for (char c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (static_cast<unsigned char>(c) >= 0x80)
            return false;
        out.push_back(c);
    }
    return true;
}

bool isWildcard(std::string_view domain)
{
    return !domain.empty() && domain.back() == '*';
}

// "example.*" -> "example"
std::string_view wildcardStem(std::string_view domain)
{
    // Cuts the last two characters, the dot and the star. For "*" alone, size - 2 would wrap
    // around and substr would give back the whole text, hence the guard and an empty stem.
    return domain.substr(0, domain.size() >= 2 ? domain.size() - 2 : 0);
}

// "example.org" -> "*example.org" (the domain and its subdomains);
// "example.*" -> "*example.com.bd", "*example.com.np", ... one per suffix.
std::expected<DomainList, ConversionError> convertDomains(const std::vector<std::string>& domains)
{
    // A first pass adds up the space so that the list is reserved once. "example.org" needs 11 + 1
    // bytes for the leading star; "example.*" needs 7 + 2, for the star and the dot of
    // "*example.".
    std::size_t count = 0;
    std::size_t bytes = 0;
    for (const std::string& domain : domains) {
        if (isWildcard(domain)) {
            // A wildcard counts as one item here because it is stored as its stem, not as a
            // hundred names.
            count += 1;
            bytes += wildcardStem(domain).size() + 2;
        } else {
            count += 1;
            bytes += domain.size() + 1;
        }
    }
    DomainList converted;
    converted.reserve(count, bytes);
    std::string entry;
    for (const std::string& domain : domains) {
        const bool wildcard = isWildcard(domain);
        // The buffer is reused from one domain to the next; assign throws away the previous name
        // and leaves just the star.
        entry.assign(1, '*');
        // The suffixes are lower-case ASCII already: only the name itself
        // needs checking.
        if (!appendBrowserDomain(entry, wildcard ? wildcardStem(domain) : std::string_view(domain)))
            return std::unexpected(ConversionError(ConversionError::Kind::unsupportedRule, "Unsupported domain: " + domain));
        if (!wildcard) {
            converted.push_back(entry);
            continue;
        }
        // wildcardStem cut the dot off together with the star, and the suffixes come without one:
        // "*example." and "com" give "*example.com".
        entry.push_back('.');
        // Built at the first wildcard met and used by each later one, in this and in later calls.
        static const DomainList::Suffixes suffixes(kWildcardSuffixes);
        converted.pushWildcard(entry, suffixes);
    }
    return converted;
}

void setResourceTypes(const NetworkRule& rule, BlockerEntry::Trigger& trigger, SafariVersion version)
{
    const ContentType permitted = rule.permittedContentType;
    const ContentType restricted = rule.restrictedContentType;
    if (permitted.isAll() && restricted.isEmpty())
        return;

    auto has = [&](std::uint16_t bit) { return permitted.contains(bit) && !restricted.contains(bit); };
    const bool modern = version.isSafari15OrGreater();
    std::vector<std::string> types;
    auto addOnce = [&](std::string_view type) {
        if (std::find(types.begin(), types.end(), type) == types.end())
            types.emplace_back(type);
    };

    if (has(ContentType::image))
        types.emplace_back("image");
    if (has(ContentType::stylesheet))
        types.emplace_back("style-sheet");
    if (has(ContentType::script))
        types.emplace_back("script");
    if (has(ContentType::media))
        types.emplace_back("media");
    if (has(ContentType::xmlHttpRequest))
        addOnce(modern ? "fetch" : "raw");
    if (has(ContentType::other))
        addOnce(modern ? "other" : "raw");
    if (has(ContentType::websocket))
        addOnce(modern ? "websocket" : "raw");
    if (has(ContentType::font))
        types.emplace_back("font");
    if (has(ContentType::ping) && version.isSafari14OrGreater()) {
        types.emplace_back("ping");
        // WebKit types a beacon (navigator.sendBeacon) as "other"; it is
        // "ping" for <a ping> only.
        if (modern)
            addOnce("other");
    }
    if (has(ContentType::document))
        addOnce("document");
    // Before 15 the browser has no load context; frames are documents.
    if (has(ContentType::subdocument) && !modern)
        addOnce("document");

    if (rule.enabledOptions.contains(Option::popup))
        types = { "document" };
    if (!types.empty())
        trigger.resourceType = std::move(types);
}

// Expresses frame conditions on Safari 15 and later: "$subdocument" gives "child-frame" and
// "$~subdocument" gives "top-frame". The two tests exclude each other, so at most one is added.
void setLoadContext(const NetworkRule& rule, BlockerEntry::Trigger& trigger, SafariVersion version)
{
    if (!version.isSafari15OrGreater())
        return;
    std::vector<std::string> context;
    const bool subdocumentPermitted = rule.permittedContentType.contains(ContentType::subdocument);
    const bool subdocumentRestricted = rule.restrictedContentType.contains(ContentType::subdocument);
    // A rule that permits all types also contains subdocument, but says nothing about frames, so
    // it must not be narrowed to them.
    if (subdocumentPermitted && !subdocumentRestricted && !rule.permittedContentType.isAll())
        context.emplace_back("child-frame");
    if (subdocumentRestricted)
        context.emplace_back("top-frame");
    if (!context.empty())
        trigger.loadContext = std::move(context);
}

// Below 16.4, keeps a third-party rule from applying on its own host: "||example.org^$third-party"
// gains "*example.org" as an unless-domain.
void addUnlessDomainForThirdParty(const Rule& rule, DomainList& restricted, SafariVersion version)
{
    if (version.isSafari16_4OrGreater())
        return;
    // Cosmetic rules have no network form and are left alone. So are rules with permitted domains,
    // since an unless-domain next to their if-domain would make setDomains fail.
    const NetworkRule* network = rule.asNetworkRule();
    if (!network || !network->isThirdParty || !network->permittedDomains.empty())
        return;
    auto info = NetworkRuleParser::extractDomain(network->urlRuleText);
    if (!info.domain.empty())
        restricted.push_back(std::string("*").append(info.domain));
}

// Whether `domain` is `outer` or one of its subdomains; both are written
// as the browser takes them ("*example.org").
bool isWithin(std::string_view domain, std::string_view outer)
{
    domain.remove_prefix(1);
    outer.remove_prefix(1);
    return domain.ends_with(outer) && (domain.size() == outer.size() || domain[domain.size() - outer.size() - 1] == '.');
}

// "a.com,b.org,~x.b.org,~c.net,~a.com": what the excluded domains take from
// the included ones. An included domain within an excluded one goes
// (a.com); an excluded domain outside every included one changes nothing
// (c.net). Left in `restricted`: the excluded subdomains of included domains
// (x.b.org), which no single browser condition can express.
void narrowDomains(DomainList& permitted, DomainList& restricted)
{
    permitted.expandWildcards();
    restricted.expandWildcards();
    permitted.eraseIf([&](std::string_view included) {
        return restricted.anyOf([&](std::string_view excluded) { return isWithin(included, excluded); });
    });
    restricted.eraseIf([&](std::string_view excluded) {
        return !permitted.anyOf([&](std::string_view included) { return isWithin(excluded, included); });
    });
}

// Who reads an entry's domains: the browser takes one condition at most;
// the advanced-blocking engine, which alone reads script, scriptlet and
// injected or extended style entries, takes both lists at once. A hiding
// entry's url-filter is matched against the page's address, so there one
// included domain can move into the url-filter, beside an unless-domain.
enum class DomainReader { browser, browserByPage, engine };

// The url-filter for every page on `domain` ("*example.org") and its
// subdomains: what "||example.org^" matches.
std::optional<std::string> pagesOf(std::string_view domain)
{
    domain.remove_prefix(1);
    auto expression = SimpleRegex::createRegexText(std::string("||").append(domain).append("^"));
    if (!expression)
        return std::nullopt;
    return std::move(*expression);
}

// Fills if-domain or unless-domain from the rule as it is now; the browser
// cannot take both at once. A rule with both is narrowed to its included
// domains less what its excluded ones take from them; excluded subdomains
// left over fail the rule, unless the engine alone reads the entry. Run
// again after the rule changed, it replaces what the earlier run wrote: a
// condition left over from it would give the trigger two conditions, and
// the browser refuses the whole list for that.
std::expected<void, ConversionError> setDomains(const Rule& rule, BlockerEntry::Trigger& trigger, SafariVersion version,
    DomainReader reader = DomainReader::browser)
{
    trigger.ifDomain.reset();
    trigger.unlessDomain.reset();
    auto convertedPermitted = convertDomains(rule.permittedDomains);
    if (!convertedPermitted)
        return std::unexpected(convertedPermitted.error());
    auto convertedRestricted = convertDomains(rule.restrictedDomains);
    if (!convertedRestricted)
        return std::unexpected(convertedRestricted.error());
    DomainList& permitted = *convertedPermitted;
    DomainList& restricted = *convertedRestricted;
    addUnlessDomainForThirdParty(rule, restricted, version);
    if (!permitted.empty() && !restricted.empty()) {
        narrowDomains(permitted, restricted);
        if (permitted.empty())
            return std::unexpected(ConversionError(ConversionError::Kind::invalidDomains, "The excluded domains cover every included domain"));
        const std::optional<std::string_view> onlyPermitted = permitted.onlyDomain();
        if (!restricted.empty() && reader == DomainReader::browserByPage && onlyPermitted && !rule.isWhiteList) {
            if (auto pages = pagesOf(*onlyPermitted)) {
                trigger.urlFilter = std::move(*pages);
                trigger.unlessDomain = std::move(restricted);
                return {};
            }
        }
        if (!restricted.empty() && (reader != DomainReader::engine || rule.isWhiteList))
            return std::unexpected(ConversionError(ConversionError::Kind::invalidDomains, "Safari does not support both permitted and restricted domains"));
    }
    if (!permitted.empty())
        trigger.ifDomain = std::move(permitted);
    if (!restricted.empty())
        trigger.unlessDomain = std::move(restricted);
    return {};
}

// A document-level exception for a bare host ("@@||example.org^$document")
// becomes "everything on that site": the host moves into if-domain.
std::expected<void, ConversionError> updateTriggerForDocumentLevelExceptionRules(NetworkRule& rule, BlockerEntry::Trigger& trigger, SafariVersion version)
{
    // Runs after the trigger is filled, because it overrides the URL filter, the resource types
    // and the domains. Blocking rules, and exceptions of other kinds, pass through unchanged.
    if (!rule.isWhiteList)
        return {};
    // Done before the host is examined, so it also holds for an exception with a path:
    // "@@||example.org/path$document" keeps its URL filter but loses its resource types.
    if (rule.isDocumentWhiteList)
        trigger.resourceType.reset();
    else if (!rule.isUrlBlock && !rule.isCssExceptionRule && !rule.isJsInject)
        return {};

    auto info = NetworkRuleParser::extractDomain(rule.urlRuleText);
    if (info.domain.empty() || info.hasPathAfterHost)
        return {};
    // The host goes onto the rule itself, where the caller can see it, and setDomains then reads
    // it from there. As the rule now has permitted domains, the second run no longer adds its host
    // as an unless-domain.
    rule.permittedDomains.emplace_back(info.domain);
    // Fails if the rule also excludes domains, as
    // "@@||example.org^$document,domain=~sub.example.org" does.
    if (auto domains = setDomains(rule, trigger, version); !domains)
        return domains;
    // The host is now matched by if-domain, against the page. Keeping it in the filter too would
    // limit the exception to requests sent to that host.
    trigger.urlFilter = std::string(kAnyUrl);
    trigger.resourceType.reset();
    return {};
}

// Without a path the filter matches any URL. A plain path "/page", with source `\/page`, gives
// `.*\/page`; the expression "/^\/page/" gives `^(https?:\/\/)([^\/]+)\/page`.
std::expected<std::string, ConversionError> createUrlFilterStringForCosmetic(const CosmeticRule& rule)
{
    if (!rule.pathModifier || !rule.pathRegExpSource)
        return std::string(kAnyUrl);
    const std::string& path = *rule.pathModifier;
    const std::string& source = *rule.pathRegExpSource;
    // Slashes at both ends mark a path written as an expression, which may use syntax the browser
    // lacks.
    if (!path.empty() && path.front() == '/' && path.back() == '/') {
        if (auto supported = SafariRegex::isRegexSupported(source); !supported)
            return std::unexpected(regexError("Unsupported regexp in $path: ", supported.error()));
    }
    if (!source.empty() && source.front() == '^')
        return std::string(kUrlPathPrefix) + source.substr(1);
    return std::string(kAnyUrl) + source;
}

// The last step of every conversion: an entry the browser would refuse
// fails its own rule, not the whole list.
void refuseWhatTheBrowserRefuses(EntryResult& result)
{
    if (!result)
        return;
    std::optional<std::string> refusal;
    if (result->trigger.ifDomain && result->trigger.unlessDomain) {
        // An entry for the engine alone, with both lists: each is held to
        // what the browser takes, as every other entry's list is.
        BlockerEntry::Trigger& trigger = result->trigger;
        std::optional<DomainList> unlessDomain = std::exchange(trigger.unlessDomain, std::nullopt);
        refusal = browserRefusal(*result);
        if (!refusal) {
            std::optional<DomainList> ifDomain = std::exchange(trigger.ifDomain, std::move(unlessDomain));
            refusal = browserRefusal(*result);
            trigger.unlessDomain = std::exchange(trigger.ifDomain, std::move(ifDomain));
        } else {
            trigger.unlessDomain = std::move(unlessDomain);
        }
    } else {
        refusal = browserRefusal(*result);
    }
    if (refusal)
        result = std::unexpected(ConversionError(ConversionError::Kind::unsupportedRule, "Entry the browser would refuse: " + *refusal));
}

} // namespace

std::string_view ConversionError::kindName() const
{
    // The names become part of description(), which the tests compare letter by letter. The return
    // after the switch serves values outside the enumeration.
    switch (kind_) {
    case Kind::unsupportedRule: return "unsupportedRule";
    case Kind::unsupportedRegExp: return "unsupportedRegExp";
    case Kind::invalidDomains: return "invalidDomains";
    }
    return "unsupportedRule";
}

std::string ConversionError::description() const
{
    return errorDescription(kindName(), message_);
}

EntryResult BlockerEntryFactory::convertNetworkRule(NetworkRule& rule) const
{
    return convertNetworkRule(rule, false);
}

// The expression is moved out before it is checked, so even a failed conversion can leave the rule
// with a moved-from string of unspecified content.
EntryResult BlockerEntryFactory::convertExpiringNetworkRule(NetworkRule& rule) const
{
    return convertNetworkRule(rule, true);
}

EntryResult BlockerEntryFactory::convertNetworkRule(NetworkRule& rule, bool takeRegExpSource) const
{
    // Built in place and every path returns `result`, so the entry is never
    // moved on the way out.
    EntryResult result(std::in_place);
    // Refers into `result`. Assigning an error there destroys the entry, so each such path returns
    // without touching it again.
    BlockerEntry& entry = *result;
    std::string urlFilter;
    // "||*$websocket" becomes `^wss?:\/\/` and "||*$script" becomes `.*`. A rule that has no
    // expression also matches any URL.
    if (isAnyUrlPattern(rule.urlRuleText)) {
        urlFilter = rule.isWebSocket ? kWebSocketPrefix : kAnyUrl;
    } else if (!rule.urlRegExpSource) {
        urlFilter = kAnyUrl;
    } else {
        if (takeRegExpSource)
            urlFilter = std::move(*rule.urlRegExpSource);
        else
            urlFilter = *rule.urlRegExpSource;
        if (rule.isRegexRule()) {
            // Checked before the WebSocket prefix is put in front, so the check sees the rule's
            // own expression only.
            if (auto supported = SafariRegex::isRegexSupported(urlFilter); !supported) {
                result = std::unexpected(regexError("Unsupported regexp rule: ", supported.error()));
                return result;
            }
        }
        // An expression that is not tied to the start gets the scheme in front: `ads-ws` becomes
        // `^wss?:\/\/.*ads-ws`. One that begins with `^` is left alone, since the prefix would
        // push its anchor into the middle.
        if (rule.isWebSocket && !urlFilter.starts_with('^') && !urlFilter.starts_with("ws"))
            urlFilter.insert(0, kWebSocketAnyUrl);
    }

    entry.trigger.urlFilter = std::move(urlFilter);
    entry.action.type = rule.isWhiteList ? EntryActionType::ignorePreviousRules : EntryActionType::block;

    setResourceTypes(rule, entry.trigger, version_);
    setLoadContext(rule, entry.trigger, version_);
    // Without a party condition load-type stays unset and both kinds of request match.
    if (rule.isCheckThirdParty)
        entry.trigger.loadType = std::vector<std::string> { rule.isThirdParty ? "third-party" : "first-party" };
    if (rule.isMatchCase)
        entry.trigger.caseSensitive = true;
    if (auto domains = setDomains(rule, entry.trigger, version_); !domains) {
        result = std::unexpected(domains.error());
        return result;
    }
    // Has to follow setResourceTypes and setDomains, or they would overwrite the site-wide form it
    // produces.
    if (auto updated = updateTriggerForDocumentLevelExceptionRules(rule, entry.trigger, version_); !updated) {
        result = std::unexpected(updated.error());
        return result;
    }
    refuseWhatTheBrowserRefuses(result);
    return result;
}

EntryResult BlockerEntryFactory::convertCssRule(const CosmeticRule& rule) const
{
    // Built in place and every path returns `result` (see convertNetworkRule).
    EntryResult result(std::in_place);
    BlockerEntry& entry = *result;
    auto urlFilter = createUrlFilterStringForCosmetic(rule);
    if (!urlFilter) {
        result = std::unexpected(urlFilter.error());
        return result;
    }

    if (rule.isExtendedCss) {
        entry.action.type = EntryActionType::cssExtended;
        entry.action.css = rule.content;
    } else if (rule.isInjectCss) {
        entry.action.type = EntryActionType::cssInject;
        entry.action.css = rule.content;
    } else {
        entry.action.type = EntryActionType::cssDisplayNone;
        entry.action.selector = rule.content;
    }
    if (rule.isWhiteList)
        entry.action.type = EntryActionType::ignorePreviousRules;

    entry.trigger.urlFilter = std::move(*urlFilter);
    DomainReader reader = DomainReader::browser;
    if (rule.isExtendedCss || rule.isInjectCss)
        reader = DomainReader::engine;
    else if (entry.trigger.urlFilter == kAnyUrl)
        reader = DomainReader::browserByPage;
    if (auto domains = setDomains(rule, entry.trigger, version_, reader); !domains) {
        result = std::unexpected(domains.error());
        return result;
    }
    refuseWhatTheBrowserRefuses(result);
    return result;
}

EntryResult BlockerEntryFactory::convertScriptRule(const CosmeticRule& rule) const
{
    // Built in place and every path returns `result` (see convertNetworkRule).
    EntryResult result(std::in_place);
    BlockerEntry& entry = *result;
    entry.trigger.urlFilter = std::string(kAnyUrl);
    entry.action.type = rule.isWhiteList ? EntryActionType::ignorePreviousRules : EntryActionType::script;
    entry.action.script = rule.content;
    if (auto domains = setDomains(rule, entry.trigger, version_, DomainReader::engine); !domains) {
        result = std::unexpected(domains.error());
        return result;
    }
    refuseWhatTheBrowserRefuses(result);
    return result;
}

EntryResult BlockerEntryFactory::convertScriptletRule(const CosmeticRule& rule) const
{
    // Built in place and every path returns `result` (see convertNetworkRule).
    EntryResult result(std::in_place);
    BlockerEntry& entry = *result;
    entry.trigger.urlFilter = std::string(kAnyUrl);
    entry.action.type = rule.isWhiteList ? EntryActionType::ignorePreviousRules : EntryActionType::scriptlet;
    entry.action.scriptlet = rule.scriptlet;
    entry.action.scriptletParam = rule.scriptletParam;
    if (auto domains = setDomains(rule, entry.trigger, version_, DomainReader::engine); !domains) {
        result = std::unexpected(domains.error());
        return result;
    }
    refuseWhatTheBrowserRefuses(result);
    return result;
}

} // namespace velmora
