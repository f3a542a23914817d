#pragma once
// GNOME Web (the epiphany-browser package) as a second browser side.
//
// GNOME Web compiles content-blocker JSON from the addresses in its settings:
// org.gnome.Epiphany `content-filters` (a list of addresses) and
// org.gnome.Epiphany.web `enable-adblock`. It compiles its own copy of each
// address and never looks at the file again, but recompiles as soon as the
// key changes. So each content blocker Velmora feeds it is a file named by
// its content,
//
//   DATA/gnome-web/<identifier>-<16 hex digits of its SHA-256>.json
//
// and the key lists the current files of the blockers switched on for GNOME
// Web, in blockerIdentifiers order (addresses of others that were not in the
// key before Velmora touched it follow them). A new version has a new name,
// so writing it changes the key and GNOME Web recompiles at once; the file it
// replaces is removed once the key points past it. A blocker without entries
// has no file and is left out of the key (GNOME Web loads no page while an
// address it cannot compile is listed). The files hold what WebKit compiled
// for velmora browse (FilterCompiler.h), so a list WebKit refuses is left
// out of them as it is there.
//
// GNOME Web never sees the key empty while Velmora feeds it: it keeps the
// filters it has when the list goes empty (its own, or a blocker's whose
// file was just removed), and blocks with them until it restarts. When no
// blocker switched on has a file (and the user added no address), the key
// names DATA/gnome-web/nothing-to-block.json instead, a list that matches
// no address GNOME Web loads.
//
// Which blockers GNOME Web gets is Velmora's own switch, kept in the browser
// side's settings file (AppPaths::browserSettings(), group [gnome-web], one
// Boolean per identifier, absent = off). Turning the first one on saves
// GNOME Web's two keys as they were (group [gnome-web-original]) and turns
// `enable-adblock` on; turning the last one off puts both keys back (a key
// the user had never set is reset, so it follows GNOME Web's default again)
// and removes the files.
//
//   auto gnomeWeb = GnomeWebBlockers::open(paths);        // null: GNOME Web is not installed
//   gnomeWeb->setSwitchedOn("com.vorlet.net.general", true);
//   auto file = GnomeWebBlockers::writeBlockerFile(paths, "com.vorlet.net.general", json, entries); // any thread
//   gnomeWeb->publish("com.vorlet.net.general", *file);    // the key names the new file
//   gnomeWeb->isEnabled("com.vorlet.net.general");        // true: GNOME Web blocks with it
//
// A GSettings object belongs to the thread that made it: every member
// function is called on the main thread; the static ones on any thread.
// Tests pass a memory or keyfile backend (and a schema source) of their own.

#include "Velmora/Platform/AppPaths.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GSettings GSettings;
typedef struct _GSettingsBackend GSettingsBackend;
typedef struct _GSettingsSchemaSource GSettingsSchemaSource;

namespace velmora {

class GnomeWebBlockers {
public:
    static constexpr const char* schemaId = "org.gnome.Epiphany";
    // Where Flatpak's GNOME Web keeps its data, under the home folder.
    static constexpr const char* flatpakDataFolderName = ".var/app/org.gnome.Epiphany";

    // Null when GNOME Web's settings schema is not installed. `backend`
    // (default: GLib's, as GNOME Web itself uses) and `schemas` (default:
    // the installed ones) are for tests; neither is taken over.
    static std::unique_ptr<GnomeWebBlockers> open(const AppPaths& paths,
        GSettingsBackend* backend = nullptr, GSettingsSchemaSource* schemas = nullptr);
    static bool isInstalled(GSettingsSchemaSource* schemas = nullptr);
    // Flatpak's GNOME Web data folder when it exists: that GNOME Web reads
    // no file outside its sandbox, so these files do not reach it.
    static std::optional<std::filesystem::path> flatpakDataFolder();

    ~GnomeWebBlockers();
    GnomeWebBlockers(const GnomeWebBlockers&) = delete;
    GnomeWebBlockers& operator=(const GnomeWebBlockers&) = delete;

    // Velmora's switches (any thread; the settings file is read anew).
    static bool isSwitchedOn(const AppPaths& paths, std::string_view identifier);
    static bool anySwitchedOn(const AppPaths& paths);

    // Turns GNOME Web's use of one blocker on or off, as described above.
    // Switching on does not write the blocker's file: publish() does, after
    // the next merge. False when the settings file cannot be written.
    bool setSwitchedOn(std::string_view identifier, bool on);

    // Writes a blocker's merged JSON as its file, atomically, unless a file
    // of that content exists already. Nothing (and no file) for a blocker
    // without entries; the error text says why the file cannot be written.
    static std::expected<std::optional<std::filesystem::path>, std::string> writeBlockerFile(
        const AppPaths& paths, std::string_view identifier, std::string_view json, std::size_t entries);
    // The same into `folder` (AppPaths::gnomeWeb()), for the compiling child.
    static std::expected<std::optional<std::filesystem::path>, std::string> writeBlockerFile(
        const std::filesystem::path& folder, std::string_view identifier, std::string_view json, std::size_t entries);

    // Points the key at `file` for the blocker (or leaves the blocker out
    // when there is none) and removes its other files. A blocker switched
    // off meanwhile gets nothing, and `file` is removed.
    void publish(std::string_view identifier, const std::optional<std::filesystem::path>& file);

    // Whether GNOME Web blocks with the blocker: `enable-adblock` is on, the
    // blocker is switched on, and the key names its file (or it has none,
    // having no entries).
    bool isEnabled(std::string_view identifier) const;

    std::vector<std::string> contentFilters() const;
    bool adblockEnabled() const;
    // Waits until the keys are written to the backend (before a command exits).
    void sync() const;

    // The file:// address GNOME Web is given for a file.
    static std::string addressOf(const std::filesystem::path& file);
    // The list the key names when no blocker switched on has a file.
    std::filesystem::path nothingToBlockFile() const;

private:
    GnomeWebBlockers(AppPaths paths, GSettings* settings, GSettings* web);
    std::vector<std::filesystem::path> filesOf(std::string_view identifier) const;
    void pointKeyAt(std::string_view identifier, const std::optional<std::filesystem::path>& file);
    void saveOriginal();
    // Puts both keys back and removes every blocker's file; false when
    // nothing was saved.
    bool restoreOriginal();

    AppPaths m_paths;
    GSettings* m_settings; // org.gnome.Epiphany
    GSettings* m_web;      // org.gnome.Epiphany.web, its child "web"
};

} // namespace velmora
