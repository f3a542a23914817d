/*
 * Feeds GNOME Web with blocker files by rewriting its content-filter setting, and puts the user's
 * own settings back when the last blocker is switched off. State lives in three places: the
 * switches and the saved original values in the browser settings key file, the rule files in the
 * gnomeWeb folder, and GNOME Web's GSettings keys. Switching on saves the original values before
 * anything changes; publish then names a blocker's file in the key. Files are deleted only after
 * the key has moved off them. The key file is read afresh for each operation, so no switch is
 * cached in the object.
 */
#include "Velmora/Platform/GnomeWebBlockers.h"

#include "Velmora/Platform/BlockerIdentifiers.h"

#include <gio/gio.h>

#include <algorithm>

namespace velmora {
namespace {

constexpr const char* webSchemaId = "org.gnome.Epiphany.web";
constexpr const char* contentFiltersKey = "content-filters";
constexpr const char* adblockKey = "enable-adblock";
constexpr const char* switchesGroup = "gnome-web";
// The presence of this group is itself a state: it means original values are saved and still have
// to be restored.
constexpr const char* originalGroup = "gnome-web-original";

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// Load errors are ignored: a missing or unreadable file gives an empty key file, in which every
// switch reads as off. Comments are kept so that a later save writes them back.
KeyFile loadKeyFile(const std::filesystem::path& path)
{
    KeyFile file(g_key_file_new());
    g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    return file;
}

bool saveKeyFile(GKeyFile* file, const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    GError* error = nullptr;
    bool saved = g_key_file_save_to_file(file, path.c_str(), &error); // temporary file, then rename
    if (error) {
        g_warning("Cannot write %s: %s", path.c_str(), error->message);
        g_error_free(error);
    }
    return saved;
}

// A missing group, a missing key and a value that is not a boolean all read as false.
bool keyFileBoolean(GKeyFile* file, const char* group, const char* key)
{
    GError* error = nullptr;
    bool value = g_key_file_get_boolean(file, group, key, &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    return value;
}

// Takes ownership of `list` and frees it; null gives an empty vector.
std::vector<std::string> strings(gchar** list)
{
    std::vector<std::string> result;
    for (gchar** item = list; item && *item; ++item)
        result.emplace_back(*item);
    g_strfreev(list);
    return result;
}

// A null-terminated view for GLib calls. The pointers belong to `list`, so it must outlive the
// result and stay unchanged.
std::vector<const char*> pointers(const std::vector<std::string>& list)
{
    std::vector<const char*> result;
    for (const auto& item : list)
        result.push_back(item.c_str());
    result.push_back(nullptr);
    return result;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The dash closes the identifier, so a prefix made from "ads" does not match a file named
// "adsx-1.json".
std::string filePrefix(std::string_view identifier)
{
    return std::string(identifier) + "-";
}

// GNOME Web's list when no blocker has a file: one entry, for addresses of
// a scheme no page loads, which WebKit compiles and never matches.
constexpr std::string_view nothingToBlockName = "nothing-to-block.json";
constexpr std::string_view nothingToBlock = R"([{"trigger":{"url-filter":"^velmora-nothing-to-block:"},"action":{"type":"block"}}])";

// Writes `json` as `file` unless a file of that size is there (files are
// named by their content), beside its name, flushed and renamed: GNOME Web
// never reads half a file.
std::expected<void, std::string> writeOnce(const std::filesystem::path& file, std::string_view json)
{
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return std::unexpected("cannot create " + file.parent_path().string() + ": " + error.message());
    // On error file_size returns the largest possible value, so a missing file does not pass for
    // one already written.
    if (std::filesystem::file_size(file, error) == json.size())
        return {};
    GError* failure = nullptr;
    if (!g_file_set_contents_full(file.c_str(), json.data(), static_cast<gssize>(json.size()),
            G_FILE_SET_CONTENTS_CONSISTENT, 0644, &failure)) {
        std::string message = failure ? failure->message : "cannot write " + file.string();
        g_clear_error(&failure);
        return std::unexpected(message);
    }
    return {};
}

// The default source can itself be null when no schemas are installed, which hasKey checks for.
GSettingsSchemaSource* schemaSource(GSettingsSchemaSource* given)
{
    return given ? given : g_settings_schema_source_get_default();
}

// Looking a schema up is the way to ask for it without risk: creating GSettings for a schema that
// is not installed ends the program. TRUE searches the parent sources as well.
bool hasKey(GSettingsSchemaSource* source, const char* schemaName, const char* key)
{
    if (!source)
        return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaName, TRUE);
    if (!schema)
        return false;
    bool has = g_settings_schema_has_key(schema, key);
    g_settings_schema_unref(schema);
    return has;
}

} // namespace

// Both keys are checked before any GSettings object exists, since reading or writing a key its
// schema lacks also aborts the program.
bool GnomeWebBlockers::isInstalled(GSettingsSchemaSource* schemas)
{
    GSettingsSchemaSource* source = schemaSource(schemas);
    return hasKey(source, schemaId, contentFiltersKey) && hasKey(source, webSchemaId, adblockKey);
}

std::unique_ptr<GnomeWebBlockers> GnomeWebBlockers::open(const AppPaths& paths,
    GSettingsBackend* backend, GSettingsSchemaSource* schemas)
{
    if (!isInstalled(schemas))
        return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(schemaSource(schemas), schemaId, TRUE);
    // The settings object holds its own reference to the schema, so ours is dropped right after. A
    // null backend selects the default one.
    GSettings* settings = g_settings_new_full(schema, backend, nullptr);
    g_settings_schema_unref(schema);
    // GNOME Web's own web settings are the child "web" (a relocatable schema
    // at /org/gnome/epiphany/web/); its web apps have copies elsewhere.
    GSettings* web = g_settings_get_child(settings, "web");
    return std::unique_ptr<GnomeWebBlockers>(new GnomeWebBlockers(paths, settings, web));
}

std::optional<std::filesystem::path> GnomeWebBlockers::flatpakDataFolder()
{
    std::filesystem::path folder = std::filesystem::path(g_get_home_dir()) / flatpakDataFolderName;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return folder;
    return std::nullopt;
}

GnomeWebBlockers::GnomeWebBlockers(AppPaths paths, GSettings* settings, GSettings* web)
    : m_paths(std::move(paths))
    , m_settings(settings)
    , m_web(web)
{
}

GnomeWebBlockers::~GnomeWebBlockers()
{
    g_object_unref(m_web);
    g_object_unref(m_settings);
}

bool GnomeWebBlockers::isSwitchedOn(const AppPaths& paths, std::string_view identifier)
{
    KeyFile file = loadKeyFile(paths.browserSettings());
    return keyFileBoolean(file.get(), switchesGroup, std::string(identifier).c_str());
}

bool GnomeWebBlockers::anySwitchedOn(const AppPaths& paths)
{
    KeyFile file = loadKeyFile(paths.browserSettings());
    return std::ranges::any_of(blockerIdentifiers, [&](std::string_view identifier) {
        return keyFileBoolean(file.get(), switchesGroup, std::string(identifier).c_str());
    });
}

// Returns false only when the switch itself cannot be written, and in that case GNOME Web's keys
// are not changed. Switching on does not name a file in the key; publish does that once there is
// one.
bool GnomeWebBlockers::setSwitchedOn(std::string_view identifier, bool on)
{
    bool wasOn = anySwitchedOn(m_paths);
    // Only the first switch-on saves. Later ones would record Velmora's own addresses as if they
    // were the user's.
    if (on && !wasOn)
        saveOriginal();
    // Loaded after saveOriginal, which writes the same file: a copy loaded earlier would drop the
    // saved group when it is written back.
    KeyFile file = loadKeyFile(m_paths.browserSettings());
    g_key_file_set_boolean(file.get(), switchesGroup, std::string(identifier).c_str(), on);
    if (!saveKeyFile(file.get(), m_paths.browserSettings()))
        return false;
    if (on) {
        if (!g_settings_get_boolean(m_web, adblockKey))
            g_settings_set_boolean(m_web, adblockKey, TRUE);
    } else if (anySwitchedOn(m_paths) || !restoreOriginal()) {
        // The last one off goes straight to the keys as they were: GNOME Web
        // keeps the filters it has when it sees the list go empty on the way
        // (and then keeps them beside its own list).
        pointKeyAt(identifier, std::nullopt);
        std::error_code ignored;
        for (const auto& old : filesOf(identifier))
            std::filesystem::remove(old, ignored);
    }
    sync();
    return true;
}

std::expected<std::optional<std::filesystem::path>, std::string> GnomeWebBlockers::writeBlockerFile(
    const AppPaths& paths, std::string_view identifier, std::string_view json, std::size_t entries)
{
    return writeBlockerFile(paths.gnomeWeb(), identifier, json, entries);
}

std::expected<std::optional<std::filesystem::path>, std::string> GnomeWebBlockers::writeBlockerFile(
    const std::filesystem::path& folder, std::string_view identifier, std::string_view json, std::size_t entries)
{
    if (entries == 0)
        return std::nullopt;
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(json.data()), json.size());
    // The first 16 hexadecimal digits of the digest name the file, so new content gets a new
    // address and the key's value changes with it, while equal content maps to the same file.
    std::string name = filePrefix(identifier) + std::string(digest, 16) + ".json";
    g_free(digest);
    std::filesystem::path file = folder / name;
    if (auto written = writeOnce(file, json); !written)
        return std::unexpected(written.error());
    return file;
}

void GnomeWebBlockers::publish(std::string_view identifier, const std::optional<std::filesystem::path>& file)
{
    std::error_code ignored;
    // The blocker may have been switched off while its file was being compiled; the fresh file is
    // then dropped and the key left alone.
    if (!isSwitchedOn(m_paths, identifier)) {
        if (file)
            std::filesystem::remove(*file, ignored);
        return;
    }
    pointKeyAt(identifier, file);
    if (!g_settings_get_boolean(m_web, adblockKey))
        g_settings_set_boolean(m_web, adblockKey, TRUE);
    sync();
    // GNOME Web compiled the old file when the key named it and never reads
    // it again: once the key has moved on it can go.
    for (const auto& old : filesOf(identifier)) {
        // Without a new file, every file of this blocker goes.
        if (!file || old != *file)
            std::filesystem::remove(old, ignored);
    }
}

// Compares what was asked for with what GNOME Web's settings really say, as the user can change
// those from GNOME Web too.
bool GnomeWebBlockers::isEnabled(std::string_view identifier) const
{
    if (!adblockEnabled() || !isSwitchedOn(m_paths, identifier))
        return false;
    auto files = filesOf(identifier);
    if (files.empty())
        return true; // no entries, nothing to block with
    auto filters = contentFilters();
    // One match is enough: a superseded file can lie beside the current one until publish deletes
    // it.
    return std::ranges::any_of(files, [&](const auto& file) {
        return std::ranges::find(filters, addressOf(file)) != filters.end();
    });
}

std::vector<std::string> GnomeWebBlockers::contentFilters() const
{
    return strings(g_settings_get_strv(m_settings, contentFiltersKey));
}

bool GnomeWebBlockers::adblockEnabled() const
{
    return g_settings_get_boolean(m_web, adblockKey);
}

// Blocks until pending writes have reached the backend, so that they are not lost if the process
// ends soon after.
void GnomeWebBlockers::sync() const
{
    g_settings_sync();
}

std::string GnomeWebBlockers::addressOf(const std::filesystem::path& file)
{
    // A file URI needs an absolute path. If the conversion fails, the address is empty.
    gchar* uri = g_filename_to_uri(std::filesystem::absolute(file).c_str(), nullptr, nullptr);
    std::string address = uri ? uri : "";
    g_free(uri);
    return address;
}

// A folder that does not exist yields no files. Sorting makes the result independent of the
// directory's own order.
std::vector<std::filesystem::path> GnomeWebBlockers::filesOf(std::string_view identifier) const
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::string prefix = filePrefix(identifier);
    for (const auto& entry : std::filesystem::directory_iterator(m_paths.gnomeWeb(), error)) {
        std::string name = entry.path().filename().string();
        if (startsWith(name, prefix) && entry.path().extension() == ".json")
            files.push_back(entry.path());
    }
    std::ranges::sort(files);
    return files;
}

// Rebuilds the whole list: blockers in the order of blockerIdentifiers, then the user's additions.
// With A before B, a current list of [B1, user] and A pointed at A2, the result is [A2, B1, user].
// Without a file, the identifier's address simply disappears.
void GnomeWebBlockers::pointKeyAt(std::string_view identifier, const std::optional<std::filesystem::path>& file)
{
    std::vector<std::string> current = contentFilters();
    KeyFile settingsFile = loadKeyFile(m_paths.browserSettings());
    std::vector<std::string> original = strings(g_key_file_get_string_list(settingsFile.get(), originalGroup, contentFiltersKey, nullptr, nullptr));
    // The closing slash keeps addresses in a sibling folder whose name merely begins the same from
    // being taken for ours.
    std::string folder = addressOf(m_paths.gnomeWeb()) + "/";

    std::vector<std::string> next;
    for (std::string_view blocker : blockerIdentifiers) {
        if (blocker == identifier) {
            if (file)
                next.push_back(addressOf(*file));
            continue;
        }
        if (!keyFileBoolean(settingsFile.get(), switchesGroup, std::string(blocker).c_str()))
            continue;
        // Another blocker that is switched on keeps the address it has. One without an address,
        // because it has no entries or no file yet, adds nothing.
        auto ours = std::ranges::find_if(current, [&](const std::string& address) { return startsWith(address, folder + filePrefix(blocker)); });
        if (ours != current.end())
            next.push_back(*ours);
    }
    // What the user adds while Velmora feeds GNOME Web stays; what was there
    // before (GNOME Web's own prebuilt list) stays out until it is restored.
    for (const auto& address : current) {
        if (!startsWith(address, folder) && std::ranges::find(original, address) == original.end())
            next.push_back(address);
    }
    std::error_code ignored;
    // While a switch is on, the list should not go empty, since GNOME Web would then hold on to
    // its former filters; the placeholder replaces them. With all switches off, an empty list is
    // written as it is.
    if (next.empty() && anySwitchedOn(m_paths)) {
        if (auto written = writeOnce(nothingToBlockFile(), nothingToBlock); written)
            next.push_back(addressOf(nothingToBlockFile()));
        else
            g_warning("GNOME Web keeps the filters it has: %s", written.error().c_str());
    }
    // The key is written only on a real change, which spares GNOME Web a needless notification.
    if (next != current)
        g_settings_set_strv(m_settings, contentFiltersKey, pointers(next).data());
    // The placeholder is deleted only after the key has been written without it, and stays as long
    // as the list names it.
    if (std::ranges::find(next, addressOf(nothingToBlockFile())) == next.end())
        std::filesystem::remove(nothingToBlockFile(), ignored);
}

std::filesystem::path GnomeWebBlockers::nothingToBlockFile() const
{
    return m_paths.gnomeWeb() / nothingToBlockName;
}

void GnomeWebBlockers::saveOriginal()
{
    KeyFile file = loadKeyFile(m_paths.browserSettings());
    if (g_key_file_has_group(file.get(), originalGroup))
        return; // saved by an earlier run that did not get to restore it
    auto filters = contentFilters();
    // The length counts the filters alone, without the closing null that `pointers` adds.
    g_key_file_set_string_list(file.get(), originalGroup, contentFiltersKey, pointers(filters).data(), filters.size());
    // Null means the user never set the key. Recording that lets restoreOriginal reset it to the
    // default instead of pinning today's default as a user's choice.
    GVariant* userFilters = g_settings_get_user_value(m_settings, contentFiltersKey);
    g_key_file_set_boolean(file.get(), originalGroup, "content-filters-set", userFilters != nullptr);
    g_key_file_set_boolean(file.get(), originalGroup, adblockKey, adblockEnabled());
    GVariant* userAdblock = g_settings_get_user_value(m_web, adblockKey);
    g_key_file_set_boolean(file.get(), originalGroup, "enable-adblock-set", userAdblock != nullptr);
    for (GVariant* value : { userFilters, userAdblock }) {
        if (value)
            g_variant_unref(value);
    }
    saveKeyFile(file.get(), m_paths.browserSettings());
}

// Returns true once the keys are back and the files gone; setSwitchedOn then skips its own
// clean-up.
bool GnomeWebBlockers::restoreOriginal()
{
    KeyFile file = loadKeyFile(m_paths.browserSettings());
    if (!g_key_file_has_group(file.get(), originalGroup))
        return false; // nothing saved: the blockers' addresses are already out of the key
    if (keyFileBoolean(file.get(), originalGroup, "content-filters-set")) {
        auto filters = strings(g_key_file_get_string_list(file.get(), originalGroup, contentFiltersKey, nullptr, nullptr));
        g_settings_set_strv(m_settings, contentFiltersKey, pointers(filters).data());
    } else {
        g_settings_reset(m_settings, contentFiltersKey);
    }
    if (keyFileBoolean(file.get(), originalGroup, "enable-adblock-set"))
        g_settings_set_boolean(m_web, adblockKey, keyFileBoolean(file.get(), originalGroup, adblockKey));
    else
        g_settings_reset(m_web, adblockKey);
    // Removed only after its values have been read and applied. With the group gone, the next
    // first switch-on saves the user's settings afresh.
    g_key_file_remove_group(file.get(), originalGroup, nullptr);
    saveKeyFile(file.get(), m_paths.browserSettings());
    std::error_code ignored;
    // The files of all blockers go, not just those of the last one switched off, because the
    // restored key no longer depends on them.
    for (std::string_view blocker : blockerIdentifiers) {
        for (const auto& old : filesOf(blocker))
            std::filesystem::remove(old, ignored);
    }
    std::filesystem::remove(nothingToBlockFile(), ignored);
    return true;
}

} // namespace velmora
