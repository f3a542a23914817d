#include "Velmora/Platform/CompiledForm.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_map>
#include <set>
#include <span>

namespace velmora {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view separatorSuffix = R"(([\/:&\?].*)?$)"sv;
constexpr std::string_view separatorClass = R"([\/:&\?])"sv;
constexpr std::string_view schemeStart = R"(^[htpsw]+:\/\/)"sv;
// The subdomain group, in the forms the converter has written it.
constexpr std::string_view subdomainGroups[] = { R"(([a-z0-9-]+\.)?)"sv, R"(([a-z0-9-]+\.)*)"sv };

// Whether the text ends in a backslash that escapes what follows it.
bool endsInEscape(std::string_view text)
{
    std::size_t backslashes = 0;
    while (backslashes < text.size() && text[text.size() - 1 - backslashes] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// A host name written as an expression: letters, digits, '-', '_' and
// escaped dots, nothing that could match more than one text.
bool isLiteralHost(std::string_view text)
{
    if (text.empty())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            continue;
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '.') {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// Whether `prefix` (the filter without its separator suffix) starts at the
// scheme and ends at a host name.
bool endsAtHost(std::string_view prefix)
{
    if (!prefix.starts_with(schemeStart))
        return false;
    prefix.remove_prefix(schemeStart.size());
    for (std::string_view group : subdomainGroups) {
        if (prefix.starts_with(group)) {
            prefix.remove_prefix(group.size());
            break;
        }
    }
    return isLiteralHost(prefix);
}

bool isHidingAction(const nlohmann::json& entry)
{
    auto action = entry.find("action");
    if (action == entry.end() || !action->is_object())
        return false;
    auto type = action->find("type");
    return type != action->end() && type->is_string() && type->get_ref<const std::string&>() == "css-display-none";
}

// A recursive-descent reader of the plain selector subset (see the
// header). Each step consumes what it accepts and says whether it did.
class PlainSelectors {
public:
    explicit PlainSelectors(std::string_view text)
        : m_text(text)
    {
    }

    bool whole() { return list(0) && m_at == m_text.size(); }

private:
    // Nesting of :not() and its kin, bounded so that a hostile selector
    // cannot exhaust the stack.
    static constexpr int maximumDepth = 8;

    bool list(int depth)
    {
        do {
            skipBlanks();
            if (!complex(depth))
                return false;
            skipBlanks();
        } while (take(','));
        return true;
    }

    bool complex(int depth)
    {
        if (!compound(depth))
            return false;
        for (;;) {
            std::size_t before = m_at;
            bool blank = skipBlanks();
            if (take('>') || take('+') || take('~')) {
                skipBlanks();
            } else if (!blank || atEnd() || peek() == ',' || peek() == ')') {
                m_at = before;
                return true;
            }
            if (!compound(depth))
                return false;
        }
    }

    bool compound(int depth)
    {
        std::size_t start = m_at;
        if (!take('*'))
            (void)ident();
        for (;;) {
            if (take('#') || take('.')) {
                if (!ident())
                    return false;
            } else if (take('[')) {
                if (!attribute())
                    return false;
            } else if (take(':')) {
                if (!pseudoClass(depth))
                    return false;
            } else {
                return m_at > start;
            }
        }
    }

    bool attribute()
    {
        skipBlanks();
        if (!ident())
            return false;
        skipBlanks();
        if (take(']'))
            return true;
        for (char op : { '~', '|', '^', '$', '*' }) {
            if (take(op))
                break;
        }
        if (!take('='))
            return false;
        skipBlanks();
        if (!quoted() && !ident())
            return false;
        skipBlanks();
        // Only the `i` flag: WebKit does not take `s`.
        if (take('i') || take('I'))
            skipBlanks();
        return take(']');
    }

    bool pseudoClass(int depth)
    {
        std::size_t start = m_at;
        if (!ident())
            return false;
        std::string name(m_text.substr(start, m_at - start));
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        static const std::set<std::string, std::less<>> plain = { "first-child", "last-child", "only-child", "first-of-type",
            "last-of-type", "only-of-type", "empty", "root" };
        static const std::set<std::string, std::less<>> counted = { "nth-child", "nth-last-child", "nth-of-type", "nth-last-of-type" };
        static const std::set<std::string, std::less<>> ofSelectors = { "not", "is", "where", "has" };
        if (!take('('))
            return plain.contains(name);
        if (counted.contains(name))
            return position() && take(')');
        if (!ofSelectors.contains(name) || depth == maximumDepth)
            return false;
        skipBlanks();
        // :has() takes relative selectors: each may start with a combinator.
        // WebKit refuses a :has() anywhere inside another.
        if (name == "has") {
            if (m_insideHas)
                return false;
            m_insideHas = true;
            const bool taken = relativeList(depth);
            m_insideHas = false;
            return taken;
        }
        return list(depth + 1) && take(')');
    }

    // The relative selectors of a :has(), up to its closing parenthesis.
    bool relativeList(int depth)
    {
        do {
            skipBlanks();
            if (take('>') || take('+') || take('~'))
                skipBlanks();
            if (!complex(depth + 1))
                return false;
            skipBlanks();
        } while (take(','));
        return take(')');
    }

    // An+B: "odd", "even", an integer, or "An", "n", "-n" with an optional
    // "+ B" or "- B".
    bool position()
    {
        skipBlanks();
        std::size_t start = m_at;
        if (ident()) {
            std::string_view word = m_text.substr(start, m_at - start);
            if (word == "odd" || word == "even") {
                skipBlanks();
                return true;
            }
            m_at = start;
        }
        if (!take('+'))
            (void)take('-');
        bool digits = this->digits();
        if (take('n')) {
            skipBlanks();
            if (take('+') || take('-')) {
                skipBlanks();
                if (!this->digits())
                    return false;
            }
        } else if (!digits) {
            return false;
        }
        skipBlanks();
        return true;
    }

    bool digits()
    {
        std::size_t start = m_at;
        while (!atEnd() && peek() >= '0' && peek() <= '9')
            ++m_at;
        return m_at > start;
    }

    // A name: an optional '-', then a letter, '_' or escape, then letters,
    // digits, '-', '_' and escapes. An escape is a backslash and a printable
    // ASCII character that is not a hexadecimal digit.
    bool ident()
    {
        std::size_t start = m_at;
        (void)take('-');
        bool first = true;
        while (!atEnd()) {
            char c = peek();
            bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            bool more = (c >= '0' && c <= '9') || c == '-';
            if (letter || (!first && more)) {
                ++m_at;
            } else if (c == '\\' && m_at + 1 < m_text.size() && isPlainEscape(m_text[m_at + 1])) {
                m_at += 2;
            } else {
                break;
            }
            first = false;
        }
        if (first) {
            m_at = start;
            return false;
        }
        return true;
    }

    static bool isPlainEscape(char c)
    {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        return c >= '!' && c <= '~' && !hex;
    }

    // A string in double or single quotes without backslashes or line
    // breaks.
    bool quoted()
    {
        if (atEnd() || (peek() != '"' && peek() != '\''))
            return false;
        char quote = m_text[m_at];
        std::size_t end = m_text.find(quote, m_at + 1);
        if (end == std::string_view::npos)
            return false;
        std::string_view inside = m_text.substr(m_at + 1, end - m_at - 1);
        if (inside.find_first_of("\\\n\r\f") != std::string_view::npos)
            return false;
        m_at = end + 1;
        return true;
    }

    bool skipBlanks()
    {
        std::size_t start = m_at;
        while (!atEnd() && peek() == ' ')
            ++m_at;
        return m_at > start;
    }

    bool take(char c)
    {
        if (atEnd() || peek() != c)
            return false;
        ++m_at;
        return true;
    }

    bool atEnd() const { return m_at >= m_text.size(); }
    char peek() const { return m_text[m_at]; }

    std::string_view m_text;
    std::size_t m_at = 0;
    bool m_insideHas = false;
};

// The selector of a hiding entry whose action holds nothing else, or null.
const std::string* hidingSelector(const nlohmann::json& entry)
{
    if (!entry.is_object() || !isHidingAction(entry))
        return nullptr;
    const nlohmann::json& action = entry["action"];
    auto selector = action.find("selector");
    if (action.size() != 2 || selector == action.end() || !selector->is_string())
        return nullptr;
    auto trigger = entry.find("trigger");
    if (trigger == entry.end() || !trigger->is_object())
        return nullptr;
    return &selector->get_ref<const std::string&>();
}

// The type of an entry's action; empty when it has none.
std::string_view actionType(const nlohmann::json& entry)
{
    if (!entry.is_object())
        return {};
    auto action = entry.find("action");
    if (action == entry.end() || !action->is_object())
        return {};
    auto type = action->find("type");
    return type != action->end() && type->is_string() ? std::string_view(type->get_ref<const std::string&>()) : std::string_view();
}

bool isCancelling(const nlohmann::json& entry)
{
    // Anything unreadable counts as cancelling: nothing is merged across it.
    std::string_view type = actionType(entry);
    return entry.is_object() && (type.empty() || type == "ignore-previous-rules");
}

// Writes a domain list sorted and without repeats; false when it is not a
// list of strings.
bool sortDomains(nlohmann::json& list)
{
    if (!list.is_array() || !std::ranges::all_of(list, [](const nlohmann::json& domain) { return domain.is_string(); }))
        return false;
    auto& domains = list.get_ref<nlohmann::json::array_t&>();
    std::ranges::sort(domains, {}, [](const nlohmann::json& domain) -> const std::string& { return domain.get_ref<const std::string&>(); });
    domains.erase(std::unique(domains.begin(), domains.end()), domains.end());
    return true;
}

enum class Acting { other, block, hide, exception };

// What an entry's action does when it holds nothing else but a hiding
// entry's selector: a plain "block", "css-display-none" or
// "ignore-previous-rules" (an exception); `other` for any other entry.
Acting actingOf(const nlohmann::json& entry)
{
    if (hidingSelector(entry))
        return Acting::hide;
    if (!entry.is_object())
        return Acting::other;
    auto action = entry.find("action");
    auto trigger = entry.find("trigger");
    if (action == entry.end() || !action->is_object() || action->size() != 1 || trigger == entry.end() || !trigger->is_object())
        return Acting::other;
    auto type = action->find("type");
    if (type == action->end() || !type->is_string())
        return Acting::other;
    const std::string& name = type->get_ref<const std::string&>();
    return name == "block" ? Acting::block : name == "ignore-previous-rules" ? Acting::exception : Acting::other;
}

// An entry as the merges see it.
struct Slot {
    Acting acting = Acting::other;
    bool merged = false; // into an earlier entry: it is left out
};

const std::string& selectorOf(const nlohmann::json& entry) { return entry["action"]["selector"].get_ref<const std::string&>(); }

// Gives the entries of `entries` that have the same action and the same
// trigger but for their if-domain lists one list, the sorted union, in the
// first of them, and marks the others merged. Only entries whose action is
// one of `kinds` are taken.
void mergeSiteLists(std::span<nlohmann::json> entries, std::span<Slot> slots, std::initializer_list<Acting> kinds)
{
    struct Sites {
        std::size_t first;
        std::vector<std::string_view> domains; // of the entries' own lists, which outlive the merge
        bool merged = false;
    };
    std::unordered_map<std::string, Sites> byAction;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Acting acting = slots[i].acting;
        if (slots[i].merged || std::ranges::find(kinds, acting) == kinds.end())
            continue;
        const nlohmann::json& trigger = entries[i]["trigger"];
        auto sites = trigger.find("if-domain");
        if (sites == trigger.end() || trigger.contains("unless-domain") || !sites->is_array()
            || !std::ranges::all_of(*sites, [](const nlohmann::json& domain) { return domain.is_string(); }))
            continue;
        std::string key = std::to_string(static_cast<int>(acting));
        if (acting == Acting::hide)
            key += '\n' + selectorOf(entries[i]);
        for (const auto& [name, value] : trigger.items()) {
            if (name != "if-domain")
                key += '\n' + name + '=' + value.dump();
        }
        auto [found, added] = byAction.try_emplace(std::move(key), Sites { i, {} });
        for (const auto& domain : *sites)
            found->second.domains.push_back(domain.get_ref<const std::string&>());
        if (!added) {
            found->second.merged = true;
            slots[i].merged = true;
        }
    }
    for (auto& [key, sites] : byAction) {
        if (!sites.merged)
            continue;
        std::ranges::sort(sites.domains);
        auto repeats = std::ranges::unique(sites.domains);
        sites.domains.erase(repeats.begin(), repeats.end());
        nlohmann::json all = nlohmann::json::array();
        for (std::string_view domain : sites.domains)
            all.push_back(std::string(domain));
        entries[sites.first]["trigger"]["if-domain"] = std::move(all);
    }
}

// Merges the entries of `segment` (entries between two cancelling ones)
// that act together into the first of them, and marks the others merged.
void mergeSegment(std::span<nlohmann::json> segment, std::span<Slot> slots)
{
    // Sorted domain lists, so that equal lists compare equal below.
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (slots[i].acting != Acting::hide)
            continue;
        nlohmann::json& trigger = segment[i]["trigger"];
        for (const char* name : { "if-domain", "unless-domain" }) {
            if (auto list = trigger.find(name); list != trigger.end())
                sortDomains(*list);
        }
    }
    mergeSiteLists(segment, slots, { Acting::block, Acting::hide });
    // Same trigger: one selector list.
    std::unordered_map<std::string, std::size_t> byTrigger;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (slots[i].acting != Acting::hide || slots[i].merged || !isPlainSelectorList(selectorOf(segment[i])))
            continue;
        auto [found, added] = byTrigger.try_emplace(segment[i]["trigger"].dump(), i);
        if (added)
            continue;
        std::string& joined = segment[found->second]["action"]["selector"].get_ref<std::string&>();
        joined += ", ";
        joined += selectorOf(segment[i]);
        slots[i].merged = true;
    }
}

} // namespace

bool isPlainSelectorList(std::string_view selectors)
{
    return PlainSelectors(selectors).whole();
}

std::vector<std::string> cheaperUrlFilters(std::string_view urlFilter)
{
    if (!urlFilter.ends_with(separatorSuffix))
        return {};
    std::string_view prefix = urlFilter.substr(0, urlFilter.size() - separatorSuffix.size());
    if (endsInEscape(prefix))
        return {};
    std::string withSeparator = std::string(prefix) + std::string(separatorClass);
    if (endsAtHost(prefix))
        return { std::move(withSeparator) };
    return { std::move(withSeparator), std::string(prefix) + "$" };
}

void rewriteForCompiling(nlohmann::json& entries)
{
    if (!entries.is_array())
        return;
    nlohmann::json rewritten = nlohmann::json::array();
    for (nlohmann::json& entry : entries) {
        const nlohmann::json* filter = nullptr;
        if (entry.is_object()) {
            auto trigger = entry.find("trigger");
            if (trigger != entry.end() && trigger->is_object()) {
                auto found = trigger->find("url-filter");
                if (found != trigger->end() && found->is_string())
                    filter = &*found;
                if (isHidingAction(entry) && !trigger->contains("resource-type"))
                    (*trigger)["resource-type"] = nlohmann::json::array({ "document" });
            }
        }
        std::vector<std::string> cheaper = filter ? cheaperUrlFilters(filter->get_ref<const std::string&>()) : std::vector<std::string> {};
        if (cheaper.empty()) {
            rewritten.push_back(std::move(entry));
            continue;
        }
        for (std::size_t i = 0; i + 1 < cheaper.size(); ++i) {
            nlohmann::json copy = entry;
            copy["trigger"]["url-filter"] = std::move(cheaper[i]);
            rewritten.push_back(std::move(copy));
        }
        entry["trigger"]["url-filter"] = std::move(cheaper.back());
        rewritten.push_back(std::move(entry));
    }
    auto& all = rewritten.get_ref<nlohmann::json::array_t&>();
    std::vector<Slot> slots(all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        slots[i].acting = actingOf(all[i]);
    std::span<nlohmann::json> allEntries(all);
    std::span<Slot> allSlots(slots);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= all.size(); ++i) {
        if (i == all.size() || isCancelling(all[i])) {
            mergeSegment(allEntries.subspan(start, i - start), allSlots.subspan(start, i - start));
            start = i + 1;
        }
    }
    // A run of exceptions cancels what comes before it when one of them
    // matches, whichever it is: their order within the run matters to
    // nothing.
    for (std::size_t first = 0; first < all.size();) {
        std::size_t end = first;
        while (end < all.size() && actionType(all[end]) == "ignore-previous-rules")
            ++end;
        if (end > first + 1)
            mergeSiteLists(allEntries.subspan(first, end - first), allSlots.subspan(first, end - first), { Acting::exception });
        first = std::max(end, first + 1);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!slots[i].merged)
            all[kept++] = std::move(all[i]);
    }
    all.resize(kept);
    entries = std::move(rewritten);
}

} // namespace velmora
