#pragma once
// The merge stage of a content blocker: the one JSON rule list WebKit
// compiles for an extension, made from its sources in this order:
//
//   1. `lists`: the rules files (<id>.json) of the lists that feed the
//      extension, in catalogue order; the generic hiding that leads each
//      file, and the exceptions to it that follow it ($generichide), lead
//      the merged list, all lists' hiding first, so that one list's
//      exceptions for a site lift no other list's blocking (BlockerMerge.cpp);
//   2. `shared`: the exceptions that act in every blocker (every enabled
//      list's document-level exceptions, then the user's allow list), after
//      all other entries, because WebKit's ignore-previous-rules acts only on
//      the entries before it in its own compiled list.
//
// Every entry is taken in the form WebKit compiles faster (CompiledForm.h),
// which may make one entry of a rules file into two, and entries of one
// source that act together into one. At most `limit`
// entries in all: the shared exceptions are counted first,
// the lists' entries fill what is left, in order. A rules file that is
// missing or not a JSON array is skipped and named in `problems`.
//
//   BlockerSources sources { .lists = { { "EasyList", container / "1.json" } },
//                            .shared = { allowListSource(hosts) } };
//   MergedBlocker merged = mergeBlocker(sources);
//   merged.json       // "[{...},{...}]", what the store compiles
//   merged.spans      // how many entries each source brought, in order
//
// The stage only reads files and builds text: it runs on any thread, and in
// the compiling child process (FilterCompiler.h).

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora {

// Most entries one extension's filter holds (WebKit's own limit).
inline constexpr std::size_t maximumBlockerEntries = 150000;

// One source of entries: a JSON array in a file, or given as text.
struct RuleSource {
    std::string title;          // named in messages: the list's title, or "the allow list"
    std::filesystem::path file; // a JSON array of entries; when empty, `entries` holds the array
    std::string entries;
};

struct BlockerSources {
    std::vector<RuleSource> lists;
    std::vector<RuleSource> shared;
};

// How many entries of one source the merged list holds. A list's entries
// are not all together there: its generic hiding and the exceptions to it
// lead the merged list (see 1. above).
struct SourceSpan {
    std::string title;
    std::size_t count = 0; // entries kept (after the limit)
    bool shared = false;
};

struct MergedBlocker {
    std::string json;                  // a JSON array; "[]" when no entry is left
    std::size_t entries = 0;
    std::vector<SourceSpan> spans;     // one per source that could be read: the lists, then the shared, in their order
    std::size_t dropped = 0;           // entries left out by the limit
    std::vector<std::string> problems; // sources that could not be read
};

MergedBlocker mergeBlocker(const BlockerSources& sources, std::size_t limit = maximumBlockerEntries);

// The allow list as one shared source: an entry that ignores every earlier
// rule on pages of those hosts and their subdomains. Hosts must be in the
// form AllowList stores (lower-case ASCII labels); nothing when empty.
std::vector<RuleSource> allowListSource(const std::vector<std::string>& hosts);

} // namespace velmora
