#pragma once
// The app's shipped resources (the catalogue documents), by name and
// extension, as the main bundle offers them.
//
// GResourceBundle reads them from the app's compiled-in resources
// (/org/velmora/Velmora/catalogues/<name>.<extension>); FolderBundle from a
// folder (the --catalogues option: offline and portable use, tests).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class Bundle {
public:
    virtual ~Bundle() = default;
    // The resource's bytes, or nothing when it is missing or unreadable.
    virtual std::optional<std::string> resource(std::string_view name, std::string_view extension) const = 0;
};

class GResourceBundle final : public Bundle {
public:
    static constexpr const char* prefix = "/org/velmora/Velmora/catalogues";
    std::optional<std::string> resource(std::string_view name, std::string_view extension) const override;
};

class FolderBundle final : public Bundle {
public:
    explicit FolderBundle(std::filesystem::path folder) : m_folder(std::move(folder)) { }
    std::optional<std::string> resource(std::string_view name, std::string_view extension) const override;
    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
};

// Documents held in memory, by "name.extension": for tests.
class MemoryBundle final : public Bundle {
public:
    std::optional<std::string> resource(std::string_view name, std::string_view extension) const override
    {
        auto found = documents.find(std::string(name) + "." + std::string(extension));
        if (found == documents.end())
            return std::nullopt;
        return found->second;
    }
    std::map<std::string, std::string> documents;
};

} // namespace velmora
