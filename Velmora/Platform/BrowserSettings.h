#pragma once
// The browser side's preferences: which content blockers it has enabled.
//
// Stored as a key file (browser.ini, see AppPaths) with one Boolean per
// extension identifier in the group [extensions]; an absent key means
// disabled. The browser side writes it from its preferences (and the
// `velmora extensions` command), the app's state check reads it.
// Every call reads or writes the file anew, so two processes see each
// other's changes; writes replace the file atomically.

#include <filesystem>
#include <string_view>

namespace velmora {

class BrowserSettings {
public:
    explicit BrowserSettings(std::filesystem::path file) : m_file(std::move(file)) { }

    bool isEnabled(std::string_view identifier) const;
    // Returns false when the file could not be written.
    bool setEnabled(std::string_view identifier, bool enabled);

    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
};

// One Boolean of a key file: false when the file, the group or the key is
// absent or holds another type. Writing reads the file anew first, so keys
// other processes wrote meanwhile survive; false when it could not be written.
bool readKeyFileBoolean(const std::filesystem::path& file, const char* group, const char* key);
bool writeKeyFileBoolean(const std::filesystem::path& file, const char* group, const char* key, bool value);

} // namespace velmora
