#pragma once
// The user's allow list: sites where nothing is blocked, hidden or injected,
// in every content blocker and in the advanced-blocking engine.
//
// The hosts are kept with the user defaults under "kAllowList", as the data
// of a JSON array of host names, so the app, its command line and the
// browser side share them. A host stands for itself and its subdomains:
// "example.org" allows "www.example.org" too.
//
//   AllowList list(userDefaults);
//   auto host = AllowList::normalizeHost("https://Www.Example.org/page");  // "www.example.org"
//   list.add({ *host });
//   list.allows("news.www.example.org");                                   // true
//
// Every host is checked before it is stored, and again when it is read back
// (the stored bytes may have been edited by hand): only lower-case ASCII
// labels of letters, digits, '-' and '_' survive, so a host can neither
// break out of the JSON it is written into nor act as a pattern. Names with
// other letters are stored in their IDNA ("xn--") form.
//
// Calls belong to the thread that owns the user defaults (the main thread).

#include "Velmora/Platform/UserDefaults.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr const char* allowListKey = "kAllowList";

class AllowList {
public:
    explicit AllowList(UserDefaults& userDefaults) : m_userDefaults(userDefaults) { }

    // The stored hosts, sorted, without duplicates; invalid entries of a
    // hand-edited store are left out (and logged).
    std::vector<std::string> hosts() const;
    // Whether `host` (any case, a trailing dot allowed) is an allowed host or
    // a subdomain of one.
    bool allows(std::string_view host) const;

    // Add or remove hosts that normalizeHost() has accepted; stores and
    // synchronizes. Returns the hosts that changed the list (new ones for
    // add, present ones for remove).
    std::vector<std::string> add(const std::vector<std::string>& hosts);
    std::vector<std::string> remove(const std::vector<std::string>& hosts);

    // A host name, or the host of an http(s) address, in the form stored:
    // lower case, IDNA-encoded, without a trailing dot. The error text says
    // why the input is not a host.
    static std::expected<std::string, std::string> normalizeHost(std::string_view text);
    // Whether `hosts` (normalized) allows `host` (normalized): equal, or a
    // subdomain of one of them.
    static bool matches(const std::vector<std::string>& hosts, std::string_view host);

private:
    void store(const std::vector<std::string>& hosts);
    UserDefaults& m_userDefaults;
};

} // namespace velmora
