/*
 * Runs the start-up of the user record against an in-memory keychain, covering first and second
 * starts, unusable records, keychain failures and several threads at once. The keychain outlives
 * the managers' own state, so a second manager on it shows what the next start of the app would
 * read. The last test works on a real directory under the temporary folder.
 */
#include "Velmora/Support/UserUniqueManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace velmora {
namespace {

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

void storeRecord(MemoryKeychain& keychain, const std::string& account, const std::string& secret)
{
    // The same service and group that loadOrCreateUser looks up, so that the stored secret is the
    // one it has to judge.
    keychain.add({ "com.keychain.service.user", account, "group.com.vorlet.net", bytesOf(secret) });
}

TEST(UserUniqueManager, FirstStartCreatesTheRecordAndTheNextReadsIt)
{
    MemoryKeychain keychain;
    UserUniqueManager first(keychain, "1.0.0");
    first.startUp();
    ASSERT_EQ(keychain.items().size(), 1u);
    const KeychainItem item = keychain.items().front();
    EXPECT_EQ(item.service, "com.keychain.service.user");
    EXPECT_EQ(item.accessGroup, "group.com.vorlet.net");
    EXPECT_EQ(item.account, first.userId());
    auto record = nlohmann::json::parse(item.data.begin(), item.data.end());
    EXPECT_EQ(record["user_id"], first.userId());
    EXPECT_EQ(record["create_version"], "1.0.0");
    EXPECT_TRUE(record["create_date"].is_number_float());
    // The indented dump puts the fields on separate lines; a compact one would have no line break.
    EXPECT_NE(std::string(item.data.begin(), item.data.end()).find('\n'), std::string::npos) << "written pretty-printed";

    // A different version, yet the same id and still one item: an existing record is read, not
    // written anew.
    UserUniqueManager second(keychain, "2.0.0");
    second.startUp();
    EXPECT_EQ(second.userId(), first.userId());
    EXPECT_EQ(keychain.items().size(), 1u);
}

TEST(UserUniqueManager, EveryUnusableRecordLeadsToANewOne)
{
    struct Case {
        const char* what;
        std::string secret;
    };
    // The first two secrets fail is_object(); the other three fail the presence, type and
    // emptiness tests of user_id, in that order.
    const Case cases[] = {
        { "not JSON", "user" },
        { "not an object", R"(["ABC"])" },
        { "no user_id", R"({"create_date":1})" },
        { "user_id not a string", R"({"user_id":42})" },
        { "user_id empty", R"({"user_id":""})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryKeychain keychain;
        storeRecord(keychain, "old", c.secret);
        UserUniqueManager manager(keychain, "1.0.0");
        manager.startUp();
        // 36 characters is the length of a generated UUID, which none of the stored secrets
        // contains.
        EXPECT_EQ(manager.userId().size(), 36u);
        // The new item is added under the new account; the old one stays.
        ASSERT_EQ(keychain.items().size(), 2u);
        EXPECT_EQ(keychain.items()[0].account, "old");
        EXPECT_EQ(keychain.items()[1].account, manager.userId());
    }
}

TEST(UserUniqueManager, AnyRecordObjectWithAUserIdIsKept)
{
    MemoryKeychain keychain;
    // Has no create_date or create_version: user_id alone decides, and the extra field must come
    // through unchanged.
    storeRecord(keychain, "abc", R"({"user_id":"abc","extra":[1,2]})");
    UserUniqueManager manager(keychain, "1.0.0");
    manager.startUp();
    EXPECT_EQ(manager.userId(), "abc");
    EXPECT_EQ(manager.record()["extra"], nlohmann::json::array({ 1, 2 }));
}

TEST(UserUniqueManager, KeychainFailuresStillGiveARecordInMemory)
{
    MemoryKeychain keychain;
    // The failed lookup leads to createUser, whose add fails as well without undoing the record in
    // memory.
    keychain.failLookupsWith(KeychainStatus::failure);
    keychain.failAddsWith(KeychainStatus::failure);
    UserUniqueManager manager(keychain, "");
    manager.startUp();
    EXPECT_EQ(manager.userId().size(), 36u);
    EXPECT_EQ(manager.record()["user_id"], manager.userId());
    EXPECT_EQ(manager.record()["create_version"], "");
    EXPECT_TRUE(keychain.items().empty());
}

TEST(UserUniqueManager, ConcurrentStartsCreateOneRecord)
{
    MemoryKeychain keychain;
    // Sized before the threads start, so that each writes to its own element and the vector never
    // reallocates.
    std::vector<std::string> ids(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // i is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, i] {
            // Every thread has its own manager, so it is the process-wide semaphore that must hold
            // lookup and add together. Without it, several threads could find nothing and each add
            // a record.
            UserUniqueManager manager(keychain, "1.0.0");
            manager.startUp();
            ids[i] = manager.userId();
        });
    }
    // All threads must have ended before the ids and the keychain are read.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(keychain.items().size(), 1u);
    for (const auto& id : ids)
        EXPECT_EQ(id, ids.front());
}

TEST(UserUniqueManager, FilesDirectoryIsCreatedWithItsParents)
{
    // The process id keeps simultaneous runs apart. The level above "deep" is removed next, so the
    // parents really have to be created.
    auto folder = std::filesystem::path(testing::TempDir()) / ("files-directory-" + std::to_string(getpid())) / "deep";
    std::filesystem::remove_all(folder.parent_path());
    AppPaths paths = AppPaths::underFolder(folder);
    createFilesDirectory(paths);
    EXPECT_TRUE(std::filesystem::is_directory(paths.files()));
    createFilesDirectory(paths); // an existing directory is no error
    EXPECT_TRUE(std::filesystem::is_directory(paths.files()));
}

} // namespace
} // namespace velmora
