#pragma once
// Compiling one content blocker into the filter store, in a process of its
// own: WebKit's content-extension compiler may abort or take hundreds of
// megabytes, and neither may cost the app.
//
// The parent (FilterStoreBlockerManager) writes a CompileJob as JSON to the
// standard input of the compiling program (velmora-filter-compiler), which
// runs runCompileJob() and prints the CompileReport as JSON. Stages, in
// order, all in the child:
//
//   1. merge      mergeBlocker(job.sources) (BlockerMerge.h); nothing to
//                 compile removes the extension's filter from the store
//   2. compile    WebKit compiles the merged list into a staging store, a
//                 folder beside the filters inside the store's folder (the
//                 same file system, so the move below is a rename)
//   3. check      the staged filter is loaded back: a file cut short by a
//                 full disk never goes further
//   4. install    the staged file is renamed over the extension's filter;
//                 until then the last good filter stays as it was
//
// When WebKit refuses the merged list, the sources are tried one by one to
// find those it refuses (and, within such a list, the first entry it
// refuses), and the blocker is compiled without them; the report names
// them. Should nothing be left, the last good filter stays.
//
// A job with a GNOME Web folder also writes, once installed, what WebKit
// compiled as GNOME Web's file of the blocker (GnomeWebBlockers.h): GNOME
// Web's WebKit then never gets a list this one refused, and the lists left
// out above are left out there too.
//
// A staging folder left by a killed child is removed by removeStaleStaging().

#include "Velmora/Platform/BlockerMerge.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct CompileJob {
    std::filesystem::path store; // the WebKitUserContentFilterStore folder
    std::string identifier;
    BlockerSources sources;
    std::size_t limit = maximumBlockerEntries;
    std::filesystem::path gnomeWebFolder; // empty: no file for GNOME Web
};

struct CompileReport {
    // The store holds the new filter, or none when nothing feeds the
    // extension; false: the last good filter stays (see `failure`).
    bool saved = false;
    std::size_t entries = 0;
    std::string failure;               // why the last good filter stays
    std::vector<std::string> leftOut;  // sources compiled without, and why:
                                       // "WebKit refused entry 12 of list EasyList: Invalid action type."
    // With a GNOME Web folder, once saved: GNOME Web's file of the blocker
    // (none when its lists bring no entries), or why it could not be written.
    std::optional<std::filesystem::path> gnomeWebFile;
    std::string gnomeWebFailure;
};

std::string encodeJob(const CompileJob& job);
std::optional<CompileJob> decodeJob(std::string_view json);
std::string encodeReport(const CompileReport& report);
std::optional<CompileReport> decodeReport(std::string_view json);

// The child's work (stages 1 to 4). Runs the default main context while
// WebKit compiles: call it from a program's main thread.
CompileReport runCompileJob(const CompileJob& job);

// Removes staging folders in `store` that no compile has touched for a
// minute (left by a child that was killed).
void removeStaleStaging(const std::filesystem::path& store);

// The name of the staging folders inside the store.
inline constexpr std::string_view stagingPrefix = ".staging-";

} // namespace velmora
