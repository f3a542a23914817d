#pragma once
// The keychain: generic-password items identified by service, account and
// access group, each holding a secret of bytes.
//
// SecretServiceKeychain stores them through libsecret (the desktop's Secret
// Service, e.g. gnome-keyring) with the attributes "service", "account" and
// "access-group"; MemoryKeychain keeps them in the process and can be told
// to fail (tests). Calls block; the app makes them at start-up.

#include "Velmora/Platform/UserDefaults.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

enum class KeychainStatus {
    success,
    itemNotFound,
    failure, // the store could not be reached, or refused
};

struct KeychainItem {
    std::string service;
    std::string account;
    std::string accessGroup;
    Bytes data;
};

struct KeychainLookup {
    KeychainStatus status = KeychainStatus::itemNotFound;
    std::optional<Bytes> data; // present with success
};

class Keychain {
public:
    virtual ~Keychain() = default;
    // The secret of one item with this service and access group (any account).
    virtual KeychainLookup copyMatching(const std::string& service, const std::string& accessGroup) = 0;
    virtual KeychainStatus add(const KeychainItem& item) = 0;
};

class SecretServiceKeychain final : public Keychain {
public:
    // The libsecret schema name under which the items are stored.
    static constexpr const char* schemaName = "org.velmora.Velmora.GenericPassword";
    KeychainLookup copyMatching(const std::string& service, const std::string& accessGroup) override;
    KeychainStatus add(const KeychainItem& item) override;
};

class MemoryKeychain final : public Keychain {
public:
    KeychainLookup copyMatching(const std::string& service, const std::string& accessGroup) override;
    KeychainStatus add(const KeychainItem& item) override;

    // When set, copyMatching answers with this status and no data.
    void failLookupsWith(std::optional<KeychainStatus> status);
    // When set, add answers with this status and stores nothing.
    void failAddsWith(std::optional<KeychainStatus> status);
    std::vector<KeychainItem> items() const;

private:
    mutable std::mutex m_mutex;
    std::vector<KeychainItem> m_items;
    std::optional<KeychainStatus> m_lookupFailure;
    std::optional<KeychainStatus> m_addFailure;
};

} // namespace velmora
