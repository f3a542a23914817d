#pragma once
// The app's standard user defaults: a small dictionary of named values that
// survives restarts. Keys are the app's own ("kSafariRuleList",
// "kRegionRuleList", "kShowSafariCheckAlert"); a value stored under a key
// with another type counts as absent for the getters.
//
// GSettingsUserDefaults keeps the whole dictionary in the GSettings key
// "user-defaults" (type a{sv}) of the schema "org.velmora.Velmora": data as
// "ay", Booleans as "b". keyFile() stores it in a key file (the command line
// and the app share it); memory() keeps it in the process (tests).
// fromEnvironment(file) picks memory() when GSETTINGS_BACKEND=memory is set,
// keyFile(file) otherwise. All calls belong to the main thread.
//
// A key file that cannot be read, is no key file or holds the app's keys with
// values of other types is not taken for "nothing stored" silently: keyFile()
// renames it aside (user-defaults.ini.unreadable-<time>), warns, and starts
// afresh; setAside() says where it went.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

typedef struct _GSettings GSettings;
typedef struct _GSettingsBackend GSettingsBackend;

namespace velmora {

using Bytes = std::vector<std::uint8_t>;

class UserDefaults {
public:
    virtual ~UserDefaults() = default;
    virtual std::optional<Bytes> data(std::string_view key) const = 0;
    virtual void setData(std::string_view key, const Bytes& bytes) = 0;
    virtual std::optional<bool> boolean(std::string_view key) const = 0;
    virtual void setBool(std::string_view key, bool value) = 0;
    // Writes pending changes to their storage.
    virtual void synchronize() = 0;
};

// In the process only; also lets tests store a value of a foreign type.
class MemoryUserDefaults final : public UserDefaults {
public:
    using Value = std::variant<Bytes, bool, std::string>;

    std::optional<Bytes> data(std::string_view key) const override;
    void setData(std::string_view key, const Bytes& bytes) override;
    std::optional<bool> boolean(std::string_view key) const override;
    void setBool(std::string_view key, bool value) override;
    void synchronize() override { ++m_synchronizeCount; }

    void setText(std::string_view key, std::string text) { m_values[std::string(key)] = std::move(text); }
    bool contains(std::string_view key) const { return m_values.contains(std::string(key)); }
    int synchronizeCount() const { return m_synchronizeCount; }

private:
    std::map<std::string, Value, std::less<>> m_values;
    int m_synchronizeCount = 0;
};

class GSettingsUserDefaults final : public UserDefaults {
public:
    static constexpr const char* schemaId = "org.velmora.Velmora";
    static constexpr const char* dictionaryKey = "user-defaults";
    static constexpr const char* keyFileGroup = "velmora";

    static std::unique_ptr<GSettingsUserDefaults> keyFile(const std::filesystem::path& file);
    static std::unique_ptr<GSettingsUserDefaults> memory();
    static std::unique_ptr<GSettingsUserDefaults> fromEnvironment(const std::filesystem::path& file);
    ~GSettingsUserDefaults() override;

    std::optional<Bytes> data(std::string_view key) const override;
    void setData(std::string_view key, const Bytes& bytes) override;
    std::optional<bool> boolean(std::string_view key) const override;
    void setBool(std::string_view key, bool value) override;
    void synchronize() override;

    // The settings object, for tests that store a value of a foreign type.
    GSettings* settings() const { return m_settings; }
    // Where keyFile() put a key file it could not read; nothing otherwise.
    const std::optional<std::filesystem::path>& setAside() const { return m_setAside; }
    // Why the key file cannot be used as it is; nothing when it can (or
    // does not exist).
    static std::optional<std::string> whyUnreadable(const std::filesystem::path& file);

private:
    explicit GSettingsUserDefaults(GSettingsBackend* backend);
    GSettings* m_settings = nullptr;
    std::optional<std::filesystem::path> m_setAside;
};

} // namespace velmora
