/*
 * Turns the text of one network rule into a NetworkRule ready for conversion. Parsing splits the
 * text, applies the options through a sorted table of constants, builds the regex source from the
 * pattern, derives summary flags from the options and validates the outcome last, because the
 * checks read what the earlier steps stored. The first error ends the work and is returned in
 * place of the rule, so a half-filled rule never leaves parse. Two parsed rules can then be
 * compared to see whether a badfilter rule cancels the other.
 */
#include "ContentBlockerConverter/NetworkRules/NetworkRule.h"

#include "ContentBlockerConverter/NetworkRules/NetworkRuleParser.h"
#include "ContentBlockerConverter/NetworkRules/SimpleRegex.h"
#include "ContentBlockerConverter/Support/Punycode.h"
#include "Text/Text.h"

#include <algorithm>
#include <array>

namespace velmora {
namespace {

// What an option does to the rule. Several names may share an effect, as "1p" and "~3p" do. The
// websocket and ping options have effects of their own because they need more than a type bit: a
// flag for the first, a version check for the second.
enum class Effect : std::uint8_t {
    none,
    thirdParty,
    firstParty,
    matchCase,
    noMatchCase,
    important,
    badfilter,
    domain,
    enableOption,
    permitType,
    restrictType,
    websocket,
    ping,
    noPing,
};

// One row of the option table. Effects that need no bits leave them at 0, and parseOption does not
// read them there.
struct OptionEntry {
    std::string_view name;
    Effect effect;
    std::uint16_t bits = 0; // Option bits for enableOption, ContentType bits for permit/restrict
};

// Sorted by name so a lookup is a binary search over constants.
constexpr auto kOptions = std::to_array<OptionEntry>({
    { "1p", Effect::firstParty },
    { "3p", Effect::thirdParty },
    { "all", Effect::none },
    { "badfilter", Effect::badfilter },
    { "content", Effect::enableOption, Option::content },
    { "css", Effect::permitType, ContentType::stylesheet },
    { "doc", Effect::enableOption, Option::document },
    { "document", Effect::enableOption, Option::document },
    { "domain", Effect::domain },
    { "ehide", Effect::enableOption, Option::elemhide },
    { "elemhide", Effect::enableOption, Option::elemhide },
    { "first-party", Effect::firstParty },
    { "font", Effect::permitType, ContentType::font },
    { "frame", Effect::permitType, ContentType::subdocument },
    { "from", Effect::domain },
    { "genericblock", Effect::enableOption, Option::genericblock },
    { "generichide", Effect::enableOption, Option::generichide },
    { "ghide", Effect::enableOption, Option::generichide },
    { "image", Effect::permitType, ContentType::image },
    { "important", Effect::important },
    { "jsinject", Effect::enableOption, Option::jsinject },
    { "match-case", Effect::matchCase },
    { "media", Effect::permitType, ContentType::media },
    { "other", Effect::permitType, ContentType::other },
    { "ping", Effect::ping, ContentType::ping },
    { "popup", Effect::enableOption, Option::popup },
    { "script", Effect::permitType, ContentType::script },
    { "shide", Effect::enableOption, Option::specifichide },
    { "specifichide", Effect::enableOption, Option::specifichide },
    { "stylesheet", Effect::permitType, ContentType::stylesheet },
    { "subdocument", Effect::permitType, ContentType::subdocument },
    { "third-party", Effect::thirdParty },
    { "urlblock", Effect::enableOption, Option::urlblock },
    { "websocket", Effect::websocket, ContentType::websocket },
    { "xhr", Effect::permitType, ContentType::xmlHttpRequest },
    { "xmlhttprequest", Effect::permitType, ContentType::xmlHttpRequest },
    { "~1p", Effect::thirdParty },
    { "~3p", Effect::firstParty },
    { "~css", Effect::restrictType, ContentType::stylesheet },
    { "~first-party", Effect::thirdParty },
    { "~font", Effect::restrictType, ContentType::font },
    { "~frame", Effect::restrictType, ContentType::subdocument },
    { "~image", Effect::restrictType, ContentType::image },
    { "~match-case", Effect::noMatchCase },
    { "~media", Effect::restrictType, ContentType::media },
    { "~other", Effect::restrictType, ContentType::other },
    { "~ping", Effect::noPing, ContentType::ping },
    { "~script", Effect::restrictType, ContentType::script },
    { "~stylesheet", Effect::restrictType, ContentType::stylesheet },
    { "~subdocument", Effect::restrictType, ContentType::subdocument },
    { "~third-party", Effect::firstParty },
    { "~websocket", Effect::restrictType, ContentType::websocket },
    { "~xhr", Effect::restrictType, ContentType::xmlHttpRequest },
    { "~xmlhttprequest", Effect::restrictType, ContentType::xmlHttpRequest },
});

// findOption depends on this order, so a row put in the wrong place stops the build. Digits sort
// before letters and "~" after them, which is why the negated names come last.
static_assert(std::ranges::is_sorted(kOptions, std::ranges::less {}, &OptionEntry::name));
// In a sorted table equal names are neighbours, so this finds every duplicate.
static_assert(std::ranges::adjacent_find(kOptions, std::ranges::equal_to {}, &OptionEntry::name) == kOptions.end());

// Returns a row of the constant table, valid for the whole run, or null for an unknown name. The
// comparison is by exact bytes, so "Script" is not found.
const OptionEntry* findOption(std::string_view name)
{
    // The search gives the first name not less than the one asked for, which need not be equal:
    // "scrip" lands on "script". Hence the check for the end and for equality below.
    auto it = std::ranges::lower_bound(kOptions, name, std::ranges::less {}, &OptionEntry::name);
    if (it == kOptions.end() || it->name != name)
        return nullptr;
    return &*it;
}

// "_", "__", ...: separators some lists use to pad option lists.
bool isPlaceholderOption(std::string_view name)
{
    // An empty name is not a placeholder, so an option such as "=x" goes on to fail as
    // unsupported.
    return !name.empty() && name.find_first_not_of('_') == std::string_view::npos;
}

// The first positive type narrows "every type" down to the listed ones.
void permit(ContentType& permitted, std::uint16_t type)
{
    // With "script,image" the first type replaces "every type" by script alone and the second adds
    // image. Inserting without the reset would narrow nothing.
    if (permitted.isAll())
        permitted = ContentType {};
    permitted.insert(type);
}

// `from` must not be empty, since an empty text is found at every position, and neither view may
// point into `text`, which changes while they are read.
void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    std::size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        // Going on after the inserted text keeps the loop finite even when `to` contains `from`.
        position += to.size();
    }
}

} // namespace

// Gives the parsed rule, or the first error met in splitting, options, pattern or validation.
ParseResult<std::shared_ptr<NetworkRule>> NetworkRule::parse(std::string_view ruleText, SafariVersion version)
{
    auto parts = NetworkRuleParser::parseRuleText(ruleText);
    if (!parts)
        return std::unexpected(std::move(parts.error()));

    auto rule = std::make_shared<NetworkRule>(ruleText);
    rule->isWhiteList = parts->whitelist;

    if (parts->options && !parts->options->empty()) {
        if (auto applied = rule->parseOptions(*parts->options, version); !applied)
            return std::unexpected(std::move(applied.error()));
    }

    rule->urlRuleText = parts->pattern;
    if (rule->isRegexRule()) {
        // A regex rule is taken as written between its slashes: "/ads[0-9]/" gives "ads[0-9]".
        // Neither the host encoding nor the pattern translation below is applied to it.
        rule->urlRegExpSource = rule->urlRuleText.substr(1, rule->urlRuleText.size() - 2);
    } else {
        // Only a non-ASCII pattern can hold a host name that needs encoding.
        std::string_view host = text::isAscii(rule->urlRuleText) ? std::string_view() : NetworkRuleParser::extractDomain(rule->urlRuleText).domain;
        if (!host.empty() && !text::isAscii(host)) {
            // A host the encoder cannot express stays as written and fails
            // below as a non-ASCII pattern.
            if (auto ascii = domainToAscii(host)) {
                std::string written(host); // `host` views urlRuleText, which is about to change
                replaceAll(rule->urlRuleText, written, *ascii);
            }
        }
        // An empty pattern leaves urlRegExpSource unset, which differs from set but empty:
        // validate rejects the second, and accepts the first when the rule has permitted domains.
        if (!rule->urlRuleText.empty()) {
            auto regex = SimpleRegex::createRegexText(rule->urlRuleText);
            if (!regex)
                return std::unexpected(std::move(regex.error()));
            rule->urlRegExpSource = std::move(*regex);
        }
    }

    const Option options = rule->enabledOptions;
    // The document option may stand beside others here, while the flags below compare the whole
    // value and so need their option to be the only one enabled. An exception with both elemhide
    // and jsinject sets neither of their flags.
    rule->isDocumentWhiteList = rule->isWhiteList && options.contains(Option::document);
    rule->isUrlBlock = options.rawValue == Option::urlblock || options.rawValue == Option::genericblock;
    rule->isCssExceptionRule = options.rawValue == Option::elemhide || options.rawValue == Option::generichide;
    rule->isJsInject = options.rawValue == Option::jsinject;

    if (auto valid = rule->validate(version); !valid)
        return std::unexpected(std::move(valid.error()));
    return rule;
}

bool NetworkRule::isRegexRule() const
{
    // The length check keeps a single "/" from counting as both the opening and the closing slash.
    return urlRuleText.size() >= 2 && urlRuleText.front() == '/' && urlRuleText.back() == '/';
}

// Called on the rule that may be cancelled, with the badfilter rule as argument. Pattern,
// exception state, content types, options and restricted domains must be equal; permitted domains
// follow a looser rule.
bool NetworkRule::negatesBadfilter(const NetworkRule& badfilterRule) const
{
    const NetworkRule& other = badfilterRule;
    if (isWhiteList != other.isWhiteList || urlRuleText != other.urlRuleText)
        return false;
    if (permittedContentType != other.permittedContentType || restrictedContentType != other.restrictedContentType)
        return false;
    if (enabledOptions != other.enabledOptions || disabledOptions != other.disabledOptions)
        return false;
    if (restrictedDomains != other.restrictedDomains)
        return false;
    // A badfilter rule without permitted domains cancels just those rules that have none either.
    if (other.permittedDomains.empty())
        return permittedDomains.empty();
    // One common domain is enough: a badfilter rule for b.com and c.com cancels a rule for a.com
    // and b.com.
    return std::ranges::any_of(other.permittedDomains,
        [&](const std::string& domain) { return std::ranges::find(permittedDomains, domain) != permittedDomains.end(); });
}

// Reads the finished rule and changes nothing. The order of the checks decides which error a rule
// with several faults reports.
ParseResult<void> NetworkRule::validate(SafariVersion version) const
{
    // Short patterns such as "ab" are refused too, unless a permitted domain narrows the rule:
    // "*$domain=example.org" passes.
    if (urlRuleText.size() < 3 && permittedDomains.empty()) // covers "", "*" and "||"
        return syntaxError(SyntaxErrorCode::ruleTooWide);
    // Reached by "//" with a permitted domain: the check above lets it through, but nothing is
    // left between the slashes.
    if (urlRegExpSource && urlRegExpSource->empty())
        return syntaxError(SyntaxErrorCode::emptyUrlRegex);
    // One bit of the mask is enough to refuse a blocking rule.
    if (!isWhiteList && (enabledOptions.rawValue & Option::whitelistOnlyMask))
        return syntaxError(SyntaxErrorCode::whitelistOnlyModifier);
    // Before Safari 15 a blocking rule that names subdocument needs a third-party or domain scope:
    // "$subdocument" alone fails, "$subdocument,third-party" passes. Rules that name no types are
    // not affected.
    if (!version.isSafari15OrGreater() && !permittedContentType.isAll() && permittedContentType.contains(ContentType::subdocument)
        && !restrictedContentType.contains(ContentType::subdocument) && !isThirdParty && permittedDomains.empty() && !isWhiteList)
        return syntaxError(SyntaxErrorCode::subdocumentNeedsScope);
    return {};
}

// Applies the options from left to right and stops at the first error. The step for document-level
// options waits until all are read, so "popup,script" and "script,popup" end with the same
// permitted types.
ParseResult<void> NetworkRule::parseOptions(std::string_view options, SafariVersion version)
{
    auto apply = [&](std::string_view option) {
        // Splits at the first "=", so a value may contain more of them. Without one, the name is
        // the whole option and the value is empty.
        const std::size_t equals = option.find('=');
        std::string_view name = option.substr(0, equals);
        std::string_view value = equals == std::string_view::npos ? std::string_view() : option.substr(equals + 1);
        return parseOption(name, value, version);
    };
    if (options.find('\\') == std::string_view::npos && text::isAscii(options)) {
        // Nothing to unescape or repair: split in place, dropping empty
        // pieces as splitWithEscape does.
        std::size_t start = 0;
        while (start <= options.size()) {
            std::size_t end = options.find(',', start);
            if (end == std::string_view::npos)
                end = options.size();
            if (end > start) {
                if (auto applied = apply(options.substr(start, end - start)); !applied)
                    return applied;
            }
            // After the last piece `end` is the size of the text, so this moves `start` past it
            // and ends the loop. In "script,,image" the empty middle piece is skipped.
            start = end + 1;
        }
    } else {
        // A backslash can keep a comma inside a value, so the text cannot be cut at every comma
        // here.
        for (const std::string& piece : splitWithEscape(options, ',', '\\')) {
            if (auto applied = apply(piece); !applied)
                return applied;
        }
    }
    // Document-level options make the rule about the page itself.
    if (!enabledOptions.isEmpty())
        permittedContentType = ContentType { ContentType::document };
    return {};
}

// Applies one option to the rule. Cases that break go on to the value check at the end, so an
// option that takes no value may already have changed the rule when it fails; parse then drops
// that rule.
ParseResult<void> NetworkRule::parseOption(std::string_view name, std::string_view value, SafariVersion version)
{
    if (isPlaceholderOption(name))
        return {};

    const OptionEntry* entry = findOption(name);
    if (!entry)
        return syntaxError(SyntaxErrorCode::unsupportedOption, std::string(name));

    switch (entry->effect) {
    case Effect::none:
        break;
    case Effect::thirdParty:
        isCheckThirdParty = true;
        isThirdParty = true;
        break;
    case Effect::firstParty:
        isCheckThirdParty = true;
        isThirdParty = false;
        break;
    case Effect::matchCase:
        isMatchCase = true;
        break;
    case Effect::noMatchCase:
        isMatchCase = false;
        break;
    case Effect::important:
        isImportant = true;
        break;
    case Effect::badfilter:
        badfilter = true;
        break;
    case Effect::domain:
        if (value.empty())
            return syntaxError(SyntaxErrorCode::emptyDomainOption);
        // Returns directly, as domain is the one option here that may have a value and must not
        // reach the check below.
        return parseDomains(value, '|');
    case Effect::enableOption:
        enabledOptions.insert(entry->bits);
        break;
    // Sets a flag besides the type. The negated form has no such flag and is handled as a plain
    // restricted type.
    case Effect::websocket:
        isWebSocket = true;
        permit(permittedContentType, entry->bits);
        break;
    case Effect::permitType:
        permit(permittedContentType, entry->bits);
        break;
    case Effect::restrictType:
        restrictedContentType.insert(entry->bits);
        break;
    case Effect::ping:
        // The version is checked before the type is stored, so for Safari 13 the option is an
        // error and not silently ignored.
        if (!version.isSafari14OrGreater())
            return syntaxError(SyntaxErrorCode::pingUnsupported);
        permit(permittedContentType, entry->bits);
        break;
    case Effect::noPing:
        if (!version.isSafari14OrGreater())
            return syntaxError(SyntaxErrorCode::negatedPingUnsupported);
        restrictedContentType.insert(entry->bits);
        break;
    }

    // "script=1" fails here, while "script=" passes, because an empty value looks the same as
    // none.
    if (!value.empty())
        return syntaxError(SyntaxErrorCode::optionMustNotHaveValue, std::string(name));
    return {};
}

} // namespace velmora
