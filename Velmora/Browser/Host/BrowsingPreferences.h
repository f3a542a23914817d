#pragma once
// The browser's own preference beside the enabled content blockers: whether
// it keeps website data (history, cookies, caches) between runs. Stored in
// the same key file as the blocker switches (AppPaths::browserSettings()),
// group [browser], key "keep-data"; absent means no: every run starts clean.

#include <filesystem>

namespace velmora::browser {

class BrowsingPreferences {
public:
    explicit BrowsingPreferences(std::filesystem::path file) : m_file(std::move(file)) { }

    bool keepsData() const;
    // Returns false when the file could not be written.
    bool setKeepsData(bool keep);

private:
    std::filesystem::path m_file;
};

} // namespace velmora::browser
