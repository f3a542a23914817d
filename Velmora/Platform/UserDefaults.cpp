/*
 * Stores named byte arrays and Booleans, either in a map in the process or in one GSettings
 * dictionary. The GSettings getters go through lookup(), which asks for one type, and the setters
 * through store(), which rewrites the whole dictionary with one entry changed. keyFile() first
 * lets whyUnreadable() judge an existing file and tries to rename a bad one aside, and only then
 * creates the backend on that path. The constructor takes over the backend reference given to it.
 */
#include "Velmora/Platform/UserDefaults.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <cstdlib>
#include <cstring>

namespace velmora {

// --- MemoryUserDefaults ---

std::optional<Bytes> MemoryUserDefaults::data(std::string_view key) const
{
    auto found = m_values.find(key);
    if (found == m_values.end() || !std::holds_alternative<Bytes>(found->second))
        return std::nullopt;
    return std::get<Bytes>(found->second);
}

void MemoryUserDefaults::setData(std::string_view key, const Bytes& bytes)
{
    m_values[std::string(key)] = bytes;
}

std::optional<bool> MemoryUserDefaults::boolean(std::string_view key) const
{
    auto found = m_values.find(key);
    if (found == m_values.end() || !std::holds_alternative<bool>(found->second))
        return std::nullopt;
    return std::get<bool>(found->second);
}

void MemoryUserDefaults::setBool(std::string_view key, bool value)
{
    m_values[std::string(key)] = value;
}

// --- GSettingsUserDefaults ---

namespace {

// Returns a reference the caller must release, never null: g_error aborts the process when no
// schema is found.
GSettingsSchema* findSchema()
{
    // The installed schemas (or GSETTINGS_SCHEMA_DIR) first, then the
    // build tree's, so the app and the tests run without installing.
    GSettingsSchemaSource* installed = g_settings_schema_source_get_default();
    if (installed) {
        if (GSettingsSchema* schema = g_settings_schema_source_lookup(installed, GSettingsUserDefaults::schemaId, TRUE))
            return schema;
    }
    GSettingsSchemaSource* built = g_settings_schema_source_new_from_directory(VELMORA_BUILD_SCHEMA_DIR, installed, FALSE, nullptr);
    if (!built)
        g_error("The settings schema %s is neither installed nor in %s", GSettingsUserDefaults::schemaId, VELMORA_BUILD_SCHEMA_DIR);
    GSettingsSchema* schema = g_settings_schema_source_lookup(built, GSettingsUserDefaults::schemaId, FALSE);
    g_settings_schema_source_unref(built);
    if (!schema)
        g_error("The settings schema %s is missing", GSettingsUserDefaults::schemaId);
    return schema;
}

// The value under `key` in the dictionary, or null. Owned by the caller.
GVariant* lookup(GSettings* settings, std::string_view key, const GVariantType* type)
{
    GVariant* dictionary = g_settings_get_value(settings, GSettingsUserDefaults::dictionaryKey);
    // The view need not end in a null byte, hence the copy. A value of another type gives null
    // just as a missing key does, which is how the getters come to treat both as absent.
    GVariant* value = g_variant_lookup_value(dictionary, std::string(key).c_str(), type);
    g_variant_unref(dictionary);
    return value;
}

// A GVariant cannot be changed once built, so the dictionary is copied entry by entry without
// `key` and the new value is added last. Storing b=false over {a: true, b: true} copies a, skips b
// and ends with {a: true, b: false}.
void store(GSettings* settings, std::string_view key, GVariant* value)
{
    // The setters pass a floating value; sinking it gives this function a reference of its own to
    // release below.
    g_variant_ref_sink(value);
    GVariant* dictionary = g_settings_get_value(settings, GSettingsUserDefaults::dictionaryKey);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    std::string name(key);
    GVariantIter iter;
    g_variant_iter_init(&iter, dictionary);
    const char* entryKey;
    GVariant* entryValue;
    // With "&s" the key points into `dictionary`, which must therefore outlive the loop, while
    // each entryValue is a new reference to release.
    while (g_variant_iter_next(&iter, "{&sv}", &entryKey, &entryValue)) {
        if (name != entryKey)
            g_variant_builder_add(&builder, "{sv}", entryKey, entryValue);
        g_variant_unref(entryValue);
    }
    g_variant_builder_add(&builder, "{sv}", name.c_str(), value);
    g_variant_unref(dictionary);
    g_variant_unref(value);
    g_settings_set_value(settings, GSettingsUserDefaults::dictionaryKey, g_variant_builder_end(&builder));
}

} // namespace

GSettingsUserDefaults::GSettingsUserDefaults(GSettingsBackend* backend)
{
    GSettingsSchema* schema = findSchema();
    // A null path means the one the schema declares. The settings object holds its own references
    // to schema and backend, so both are released here, the caller's backend reference included.
    m_settings = g_settings_new_full(schema, backend, nullptr);
    g_settings_schema_unref(schema);
    g_object_unref(backend);
}

GSettingsUserDefaults::~GSettingsUserDefaults()
{
    g_settings_sync();
    g_object_unref(m_settings);
}

// The checks go from the outside in: the bytes, the key file syntax, the dictionary's text, then
// the types of the app's own keys. A file without the group or the key passes, since that only
// means nothing is stored.
std::optional<std::string> GSettingsUserDefaults::whyUnreadable(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return std::nullopt;
    gchar* contents = nullptr;
    gsize length = 0;
    GError* failure = nullptr;
    if (!g_file_get_contents(file.c_str(), &contents, &length, &failure)) {
        std::string why = failure->message;
        g_error_free(failure);
        return why;
    }
    std::optional<std::string> why;
    GKeyFile* keys = g_key_file_new();
    if (!g_key_file_load_from_data(keys, contents, length, G_KEY_FILE_NONE, &failure)) {
        why = std::string("not a key file: ") + failure->message;
        g_error_free(failure);
    } else if (gchar* text = g_key_file_get_value(keys, keyFileGroup, dictionaryKey, nullptr)) {
        // `failure` is still null here, as GLib requires, because this branch is reached only
        // after a successful load. Text such as 'just text' is a valid GVariant but fails against
        // the a{sv} type.
        GVariant* dictionary = g_variant_parse(G_VARIANT_TYPE_VARDICT, text, nullptr, nullptr, &failure);
        if (!dictionary) {
            why = std::string(dictionaryKey) + " is not a dictionary of values: " + failure->message;
            g_error_free(failure);
        } else {
            // The app's own keys must hold what it stores there.
            const std::pair<const char*, const GVariantType*> expected[] = {
                { "kSafariRuleList", G_VARIANT_TYPE_BYTESTRING }, { "kRegionRuleList", G_VARIANT_TYPE_BYTESTRING },
                { "kAllowList", G_VARIANT_TYPE_BYTESTRING }, { "kShowSafariCheckAlert", G_VARIANT_TYPE_BOOLEAN } };
            for (const auto& [key, type] : expected) {
                // Looked up without a type, unlike in lookup(), so that a value of the wrong type
                // can be told from a missing one. Only the first mismatch is reported.
                GVariant* value = g_variant_lookup_value(dictionary, key, nullptr);
                if (value && !g_variant_is_of_type(value, type) && !why)
                    why = std::string(key) + " holds a value of another type";
                if (value)
                    g_variant_unref(value);
            }
            g_variant_unref(dictionary);
        }
        g_free(text);
    }
    g_key_file_free(keys);
    g_free(contents);
    return why;
}

std::unique_ptr<GSettingsUserDefaults> GSettingsUserDefaults::keyFile(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::optional<std::filesystem::path> setAside;
    if (std::optional<std::string> why = whyUnreadable(file)) {
        // Kept whole beside it, as the stored catalogues are when they
        // cannot be decoded: nothing the user had is thrown away, and the
        // app starts afresh (the lists' files on disk tell what was on).
        GDateTime* now = g_date_time_new_now_local();
        gchar* stamp = g_date_time_format(now, "%Y%m%d-%H%M%S");
        std::filesystem::path aside = file;
        aside += std::string(".unreadable-") + stamp;
        g_free(stamp);
        g_date_time_unref(now);
        // A successful rename clears `ignored`, so an earlier create_directories error cannot show
        // up in the test below.
        std::filesystem::rename(file, aside, ignored);
        if (ignored)
            g_warning("The user defaults in %s cannot be read (%s) nor be put aside (%s); they are left as they are", file.c_str(), why->c_str(), ignored.message().c_str());
        else {
            g_warning("The user defaults in %s cannot be read (%s); they are kept as %s and Velmora starts afresh", file.c_str(), why->c_str(), aside.c_str());
            setAside = aside;
        }
    }
    // The group has to be the one whyUnreadable() inspects, or the check would judge other data
    // than the backend uses.
    GSettingsBackend* backend = g_keyfile_settings_backend_new(file.c_str(), "/org/velmora/Velmora/", keyFileGroup);
    std::unique_ptr<GSettingsUserDefaults> made(new GSettingsUserDefaults(backend));
    made->m_setAside = std::move(setAside);
    return made;
}

std::unique_ptr<GSettingsUserDefaults> GSettingsUserDefaults::memory()
{
    return std::unique_ptr<GSettingsUserDefaults>(new GSettingsUserDefaults(g_memory_settings_backend_new()));
}

std::unique_ptr<GSettingsUserDefaults> GSettingsUserDefaults::fromEnvironment(const std::filesystem::path& file)
{
    // Only the exact value "memory" selects the process-local store; an unset variable or another
    // backend's name leads to the key file.
    const char* backend = std::getenv("GSETTINGS_BACKEND");
    if (backend && std::strcmp(backend, "memory") == 0)
        return memory();
    return keyFile(file);
}

std::optional<Bytes> GSettingsUserDefaults::data(std::string_view key) const
{
    GVariant* value = lookup(m_settings, key, G_VARIANT_TYPE_BYTESTRING);
    if (!value)
        return std::nullopt;
    gsize size = 0;
    // `bytes` points into `value`, so it is copied before the unref. A stored empty array yields
    // an empty vector, not nullopt.
    auto* bytes = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(value, &size, 1));
    Bytes result(bytes, bytes + size);
    g_variant_unref(value);
    return result;
}

void GSettingsUserDefaults::setData(std::string_view key, const Bytes& bytes)
{
    store(m_settings, key, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1));
}

std::optional<bool> GSettingsUserDefaults::boolean(std::string_view key) const
{
    GVariant* value = lookup(m_settings, key, G_VARIANT_TYPE_BOOLEAN);
    if (!value)
        return std::nullopt;
    bool result = g_variant_get_boolean(value);
    g_variant_unref(value);
    return result;
}

void GSettingsUserDefaults::setBool(std::string_view key, bool value)
{
    store(m_settings, key, g_variant_new_boolean(value));
}

void GSettingsUserDefaults::synchronize()
{
    g_settings_sync();
}

} // namespace velmora
