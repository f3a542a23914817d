/*
 * Stores and finds secrets by service, account and access group, once through libsecret and once
 * in a plain vector. In both classes a lookup leaves the account out and add() records it, so
 * items of several accounts can match one lookup. Failures come back as a KeychainStatus rather
 * than as exceptions; the libsecret version also logs the message. The in-memory version takes its
 * mutex in each method, so it can be used from several threads.
 */
#include "Velmora/Platform/Keychain.h"

#include <libsecret/secret.h>

namespace velmora {
namespace {

// Lookup and store must use the same schema, because libsecret matches on its name and attributes.
// The entry with the null name ends the attribute list. Being static, the schema stays valid after
// the return.
const SecretSchema* genericPasswordSchema()
{
    static const SecretSchema schema = {
        SecretServiceKeychain::schemaName,
        SECRET_SCHEMA_NONE,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "access-group", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

} // namespace

KeychainLookup SecretServiceKeychain::copyMatching(const std::string& service, const std::string& accessGroup)
{
    GError* error = nullptr;
    // The attribute list is variadic and ends with nullptr; without it libsecret would read past
    // the arguments.
    SecretValue* value = secret_password_lookup_binary_sync(genericPasswordSchema(), nullptr, &error,
        "service", service.c_str(), "access-group", accessGroup.c_str(), nullptr);
    // The error is checked first because a null value has two meanings: with an error the lookup
    // failed, without one no item matched.
    if (error) {
        g_info("Keychain lookup failed: %s", error->message);
        g_error_free(error);
        return { KeychainStatus::failure, std::nullopt };
    }
    if (!value)
        return { KeychainStatus::itemNotFound, std::nullopt };
    gsize length = 0;
    // The bytes belong to `value`, so they are copied into `data` before the reference is dropped.
    auto* bytes = reinterpret_cast<const std::uint8_t*>(secret_value_get(value, &length));
    Bytes data(bytes, bytes + length);
    secret_value_unref(value);
    return { KeychainStatus::success, std::move(data) };
}

KeychainStatus SecretServiceKeychain::add(const KeychainItem& item)
{
    // The secret is JSON text; libsecret keeps the content type with it.
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(item.data.data()),
        static_cast<gssize>(item.data.size()), "application/json");
    std::string label = item.service + " (" + item.account + ")";
    GError* error = nullptr;
    // For an item with the same attributes libsecret updates the stored secret, whereas
    // MemoryKeychain::add answers failure for such a duplicate.
    bool stored = secret_password_store_binary_sync(genericPasswordSchema(), SECRET_COLLECTION_DEFAULT,
        label.c_str(), value, nullptr, &error,
        "service", item.service.c_str(), "account", item.account.c_str(),
        "access-group", item.accessGroup.c_str(), nullptr);
    // The store call is synchronous, so our reference is no longer needed, whether it succeeded or
    // not.
    secret_value_unref(value);
    if (error) {
        g_info("Keychain add failed: %s", error->message);
        g_error_free(error);
    }
    return stored ? KeychainStatus::success : KeychainStatus::failure;
}

// Scans in insertion order, so among several accounts with the same service and group the item
// added first wins. A forced failure is answered before the items are looked at.
KeychainLookup MemoryKeychain::copyMatching(const std::string& service, const std::string& accessGroup)
{
    std::lock_guard lock(m_mutex);
    if (m_lookupFailure)
        return { *m_lookupFailure, std::nullopt };
    for (const KeychainItem& item : m_items) {
        if (item.service == service && item.accessGroup == accessGroup)
            return { KeychainStatus::success, item.data };
    }
    return { KeychainStatus::itemNotFound, std::nullopt };
}

KeychainStatus MemoryKeychain::add(const KeychainItem& item)
{
    std::lock_guard lock(m_mutex);
    if (m_addFailure)
        return *m_addFailure;
    // As a generic-password store: one item per service, account and group.
    for (const KeychainItem& existing : m_items) {
        // All three fields must match to count as a duplicate: the same service and group with
        // another account is stored as a second item.
        if (existing.service == item.service && existing.account == item.account && existing.accessGroup == item.accessGroup)
            return KeychainStatus::failure;
    }
    m_items.push_back(item);
    return KeychainStatus::success;
}

// Passing nullopt ends the forced failure; the stored items are untouched meanwhile.
void MemoryKeychain::failLookupsWith(std::optional<KeychainStatus> status)
{
    std::lock_guard lock(m_mutex);
    m_lookupFailure = status;
}

void MemoryKeychain::failAddsWith(std::optional<KeychainStatus> status)
{
    std::lock_guard lock(m_mutex);
    m_addFailure = status;
}

// Returns a copy made under the lock, so the caller can read it while other threads add items.
std::vector<KeychainItem> MemoryKeychain::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

} // namespace velmora
