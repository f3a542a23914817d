#pragma once
// The user identity record in the keychain: one generic-password item
// (service "com.keychain.service.user", access group "group.com.vorlet.net",
// account = the user id) whose secret is the JSON object {"user_id",
// "create_date", "create_version"}.
//
// startUp() runs loadOrCreateUser() under the process-wide start-up
// semaphore; createFilesDirectory() makes Documents/files. The record stays
// in the manager's memory for the rest of the run.

#include "Velmora/Platform/AppPaths.h"
#include "Velmora/Platform/Keychain.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace velmora {

class UserUniqueManager {
public:
    static constexpr std::string_view service = "com.keychain.service.user";

    UserUniqueManager(Keychain& keychain, std::string appVersion)
        : m_keychain(keychain), m_appVersion(std::move(appVersion)) { }

    // Under the start-up semaphore.
    void startUp();
    void loadOrCreateUser();
    void createUser();

    const std::string& userId() const { return m_userId; }
    const nlohmann::json& record() const { return m_record; }

private:
    Keychain& m_keychain;
    std::string m_appVersion;
    std::string m_userId;
    nlohmann::json m_record;
};

// Creates Documents/files (with parents); errors are ignored.
void createFilesDirectory(const AppPaths& paths);

} // namespace velmora
