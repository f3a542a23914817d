#pragma once
// Shared by the tests of GNOME Web's side: GNOME Web's installed schema over
// a memory backend of the test's own, so GNOME Web's real settings stay
// untouched, and a folder of the test's own for Velmora's files.

#include "Velmora/Platform/AtomicFile.h"
#include "Velmora/Platform/GnomeWebBlockers.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>

namespace velmora::gnome_web_testing {

inline constexpr std::string_view general = "com.vorlet.net.general";
inline constexpr std::string_view trackers = "com.vorlet.net.trackers";
inline constexpr std::string_view dns = "com.vorlet.net.dns";

// An empty folder of the running test's own.
inline std::filesystem::path freshFolder()
{
    auto folder = std::filesystem::path(::testing::TempDir()) / ("gnome-web-" + std::to_string(getpid()))
        / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::vector<std::string> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// Content-blocker JSON that blocks each url-filter.
inline std::string rules(std::initializer_list<const char*> filters)
{
    nlohmann::json list = nlohmann::json::array();
    for (const char* filter : filters)
        list.push_back({ { "trigger", { { "url-filter", filter } } }, { "action", { { "type", "block" } } } });
    return list.dump();
}

// A second GSettings on the test's backend reads the keys as GNOME Web would.
class GnomeWebFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GnomeWebBlockers::isInstalled()) << "GNOME Web's schema is missing: scripts/setup installs epiphany-browser";
        folder = freshFolder();
        paths = std::make_unique<AppPaths>(AppPaths::underFolder(folder));
        backend = g_memory_settings_backend_new();
        GSettingsSchema* schema = g_settings_schema_source_lookup(g_settings_schema_source_get_default(), GnomeWebBlockers::schemaId, TRUE);
        epiphany = g_settings_new_full(schema, backend, nullptr);
        g_settings_schema_unref(schema);
        web = g_settings_get_child(epiphany, "web");
    }

    void TearDown() override
    {
        g_clear_object(&web);
        g_clear_object(&epiphany);
        g_clear_object(&backend);
    }

    std::unique_ptr<GnomeWebBlockers> open() const { return GnomeWebBlockers::open(*paths, backend); }

    // A list's rules file in the app's container, holding `json`.
    std::filesystem::path rulesFile(std::string_view name, std::string_view json) const
    {
        std::filesystem::create_directories(paths->container());
        auto file = paths->container() / name;
        EXPECT_TRUE(writeFileAtomically(file, json)) << file;
        return file;
    }

    std::vector<std::string> key() const
    {
        std::vector<std::string> result;
        gchar** list = g_settings_get_strv(epiphany, "content-filters");
        for (gchar** item = list; *item; ++item)
            result.emplace_back(*item);
        g_strfreev(list);
        return result;
    }
    bool adblock() const { return g_settings_get_boolean(web, "enable-adblock"); }
    bool keySet() const
    {
        GVariant* value = g_settings_get_user_value(epiphany, "content-filters");
        if (value)
            g_variant_unref(value);
        return value != nullptr;
    }
    // The file a file:// address of the key names, read.
    std::string published(const std::string& address) const
    {
        gchar* file = g_filename_from_uri(address.c_str(), nullptr, nullptr);
        std::string json = file ? readWholeFile(file).value_or("") : "";
        g_free(file);
        return json;
    }

    std::filesystem::path publish(GnomeWebBlockers& gnomeWeb, std::string_view identifier, const std::string& json, std::size_t entries)
    {
        auto file = GnomeWebBlockers::writeBlockerFile(*paths, identifier, json, entries);
        EXPECT_TRUE(file.has_value()) << file.error();
        gnomeWeb.publish(identifier, *file);
        return file->value_or(std::filesystem::path());
    }

    std::filesystem::path folder;
    std::unique_ptr<AppPaths> paths;
    GSettingsBackend* backend = nullptr;
    GSettings* epiphany = nullptr;
    GSettings* web = nullptr;
};

} // namespace velmora::gnome_web_testing
