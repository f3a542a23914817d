// The keychain against a real Secret Service (gnome-keyring-daemon on a
// private session bus, started by keyring-test.sh): the user identity record
// is created once and read back by the next start.
#include "Velmora/Platform/Keychain.h"
#include "Velmora/Support/UserUniqueManager.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(KeyringSecretService, UnknownServiceIsNotFound)
{
    SecretServiceKeychain keychain;
    KeychainLookup found = keychain.copyMatching("org.velmora.no-such-service", "group.com.vorlet.net");
    EXPECT_EQ(found.status, KeychainStatus::itemNotFound);
    EXPECT_FALSE(found.data);
}

TEST(KeyringSecretService, IdentityIsCreatedOnceAndReadBackByTheNextStart)
{
    SecretServiceKeychain keychain;
    UserUniqueManager first(keychain, "1.0.0");
    first.startUp();
    ASSERT_EQ(first.userId().size(), 36u);

    KeychainLookup stored = keychain.copyMatching("com.keychain.service.user", "group.com.vorlet.net");
    ASSERT_EQ(stored.status, KeychainStatus::success);
    auto record = nlohmann::json::parse(stored.data->begin(), stored.data->end());
    EXPECT_EQ(record["user_id"], first.userId());
    EXPECT_EQ(record["create_version"], "1.0.0");

    UserUniqueManager second(keychain, "2.0.0");
    second.startUp();
    EXPECT_EQ(second.userId(), first.userId());
    EXPECT_EQ(second.record()["create_version"], "1.0.0");
}

} // namespace
} // namespace velmora
