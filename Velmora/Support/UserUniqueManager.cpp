/*
 * Takes the user id from the keychain or makes a new one, and leaves it with its record in the
 * manager. startUp calls loadOrCreateUser, which goes on to createUser whenever the stored item
 * cannot be used. The semaphore is shared by the whole process, so managers on different threads
 * take turns over the full lookup and add.
 */
#include "Velmora/Support/UserUniqueManager.h"

#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Support/FeedbackMail.h"

#include <glib.h>

#include <chrono>
#include <semaphore>

namespace velmora {
namespace {

std::counting_semaphore<1>& startUpSemaphore()
{
    static std::counting_semaphore<1> semaphore(1);
    return semaphore;
}

} // namespace

void UserUniqueManager::startUp()
{
    startUpSemaphore().acquire();
    loadOrCreateUser();
    startUpSemaphore().release();
}

void UserUniqueManager::loadOrCreateUser()
{
    // Searches by service and group only: the account is the user id, which is not known yet.
    KeychainLookup found = m_keychain.copyMatching(std::string(service), std::string(appGroupIdentifier));
    if (found.status == KeychainStatus::success && found.data) {
        // The final false makes a parse error give a discarded value instead of an exception;
        // is_object() then rejects it.
        nlohmann::json record = nlohmann::json::parse(found.data->begin(), found.data->end(), nullptr, false);
        if (record.is_object()) {
            auto userId = record.find("user_id");
            if (userId != record.end() && userId->is_string() && !userId->get<std::string>().empty()) {
                m_userId = userId->get<std::string>();
                // Moved only after the id is copied out, as userId points into record. Unknown
                // fields are kept with it.
                m_record = std::move(record);
                return;
            }
        }
    }
    createUser();
}

void UserUniqueManager::createUser()
{
    // The UUID's upper-case form, as the feedback ids.
    m_userId = FeedbackMail::newFeedbackId();
    double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    m_record = nlohmann::json::object();
    m_record["user_id"] = m_userId;
    m_record["create_date"] = now;
    m_record["create_version"] = m_appVersion;
    std::string text;
    // dump throws on strings that are not valid UTF-8; g_error then ends the process.
    try {
        text = m_record.dump(2);
    } catch (const nlohmann::json::exception& error) {
        g_error("Cannot serialise the user record: %s", error.what());
    }
    // Whatever the keychain answers, the record in memory is the new one.
    m_keychain.add(KeychainItem { std::string(service), m_userId, std::string(appGroupIdentifier), Bytes(text.begin(), text.end()) });
}

void createFilesDirectory(const AppPaths& paths)
{
    std::error_code ignored;
    std::filesystem::create_directories(paths.files(), ignored);
}

} // namespace velmora
