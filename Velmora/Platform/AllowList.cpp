/*
 * Turns typed text into one canonical host spelling, keeps the set of such hosts as JSON in the
 * user defaults, and answers whether a given host falls under it. The object caches nothing:
 * queries and changes read the stored bytes again through hosts(), which drops whatever
 * isStoredForm() refuses. Adding and removing edit that list and write it back whole, but only
 * when something changed. Input has to pass through normalizeHost() first, because add() silently
 * skips a host in any other form.
 */
#include "Velmora/Platform/AllowList.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace velmora {
namespace {

constexpr std::size_t maximumHostLength = 253;
constexpr std::size_t maximumLabelLength = 63;

bool isLabelByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Lower-case ASCII labels of [a-z0-9_-], none empty or edged with '-'.
bool isStoredForm(std::string_view host)
{
    if (host.empty() || host.size() > maximumHostLength)
        return false;
    std::size_t labelStart = 0;
    // Runs one step past the last byte, so that the end closes the final label just as a dot
    // would. In "a..b" the second dot closes an empty label, and the host is refused.
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            std::string_view label = host.substr(labelStart, i - labelStart);
            if (label.empty() || label.size() > maximumLabelLength || label.front() == '-' || label.back() == '-')
                return false;
            labelStart = i + 1;
        } else if (!isLabelByte(host[i])) {
            return false;
        }
    }
    return true;
}

std::string trimmed(std::string_view text)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

std::expected<std::string, std::string> AllowList::normalizeHost(std::string_view text)
{
    std::string input = trimmed(text);
    auto refuse = [&](const char* why) {
        return std::unexpected("not a host name: \"" + input + "\" (" + why + ")");
    };
    if (input.empty())
        return std::unexpected(std::string("not a host name: an empty text"));
    if (!g_utf8_validate(input.data(), static_cast<gssize>(input.size()), nullptr))
        return refuse("not UTF-8");

    // Text without "://" is taken as a bare host, so "example.org/path" gets past this step and is
    // refused by isStoredForm() for its slash.
    std::string host = input;
    if (input.find("://") != std::string::npos) {
        GUri* uri = g_uri_parse(input.c_str(), G_URI_FLAGS_NONE, nullptr);
        if (!uri)
            return refuse("an address that does not parse");
        // Copied, because the URI owns its strings and is released before the scheme is checked.
        std::string scheme = g_uri_get_scheme(uri);
        const char* uriHost = g_uri_get_host(uri);
        host = uriHost ? uriHost : "";
        g_uri_unref(uri);
        if (scheme != "http" && scheme != "https")
            return refuse("only http and https addresses have a site");
    }
    // Drops a single dot: "." becomes empty and is refused just below, while "example.org.." still
    // ends in a dot and fails on its empty last label.
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    if (host.empty())
        return refuse("no host");

    gchar* ascii = g_hostname_to_ascii(host.c_str());
    if (!ascii)
        return refuse("not a valid international name");
    std::string encoded(ascii);
    g_free(ascii);
    std::ranges::transform(encoded, encoded.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    // Checked after encoding, since the length limits apply to the "xn--" form, which can be
    // longer than the typed name.
    if (!isStoredForm(encoded))
        return refuse("only letters, digits, '-' and '_' between dots");
    return encoded;
}

bool AllowList::matches(const std::vector<std::string>& hosts, std::string_view host)
{
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    for (const std::string& allowed : hosts) {
        // Without this check the unsigned subtraction below would wrap for a shorter host and
        // substr() would throw.
        if (host.size() < allowed.size())
            continue;
        std::string_view tail = host.substr(host.size() - allowed.size());
        if (g_ascii_strncasecmp(tail.data(), allowed.data(), allowed.size()) != 0)
            continue;
        if (host.size() == allowed.size() || host[host.size() - allowed.size() - 1] == '.')
            return true;
    }
    return false;
}

std::vector<std::string> AllowList::hosts() const
{
    std::vector<std::string> hosts;
    std::optional<Bytes> bytes = m_userDefaults.data(allowListKey);
    if (!bytes)
        return hosts;
    // With exceptions turned off, malformed text gives a discarded value, which is not an array
    // and so takes the branch below.
    nlohmann::json stored = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!stored.is_array()) {
        g_warning("The stored allow list is not a JSON array of host names; it is ignored until it is changed");
        return hosts;
    }
    for (const auto& entry : stored) {
        if (entry.is_string() && isStoredForm(entry.get_ref<const std::string&>()))
            hosts.push_back(entry.get<std::string>());
        else
            g_warning("The stored allow list holds an entry that is not a host name: %s", entry.dump().c_str());
    }
    // std::unique removes only neighbouring duplicates, and add() relies on this order for its
    // binary search.
    std::ranges::sort(hosts);
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
    return hosts;
}

bool AllowList::allows(std::string_view host) const
{
    return matches(hosts(), host);
}

std::vector<std::string> AllowList::add(const std::vector<std::string>& hosts)
{
    // Starts from the filtered list, so a change that gets stored also clears invalid entries out
    // of the defaults.
    std::vector<std::string> current = this->hosts();
    std::vector<std::string> added;
    for (const std::string& host : hosts) {
        if (!isStoredForm(host) || std::ranges::binary_search(current, host) || std::ranges::find(added, host) != added.end())
            continue;
        added.push_back(host);
    }
    if (added.empty())
        return added;
    current.insert(current.end(), added.begin(), added.end());
    std::ranges::sort(current);
    store(current);
    return added;
}

std::vector<std::string> AllowList::remove(const std::vector<std::string>& hosts)
{
    std::vector<std::string> current = this->hosts();
    std::vector<std::string> removed;
    for (const std::string& host : hosts) {
        // Hosts need no form check here, as one that is not in the list is skipped. Erasing keeps
        // the rest sorted.
        auto found = std::ranges::find(current, host);
        if (found == current.end())
            continue;
        current.erase(found);
        removed.push_back(host);
    }
    if (!removed.empty())
        store(current);
    return removed;
}

void AllowList::store(const std::vector<std::string>& hosts)
{
    std::string document = nlohmann::json(hosts).dump();
    m_userDefaults.setData(allowListKey, Bytes(document.begin(), document.end()));
    m_userDefaults.synchronize();
}

} // namespace velmora
