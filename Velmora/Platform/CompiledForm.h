#pragma once
// The form in which a content blocker's merged rules are handed to WebKit's
// compiler: the same addresses matched, at a fraction of the cost.
//
// The converter ends every pattern written with the separator `^` at its end
// (`||ads.example^`, `/banner^`) in `([\/:&\?].*)?$`: an optional group
// followed by the end anchor. WebKit cuts its automata after the last
// quantified term of an expression, so each such entry becomes an automaton
// of its own, and every one of them runs on every address a page loads
// (EasyList alone compiles into about ten thousand of them).
//
// A url-filter is not anchored at its end unless it says `$`, so
//   X([\/:&\?].*)?$   matches exactly what   X[\/:&\?]   and   X$
// match together. When X starts at the scheme (`^[htpsw]+:\/\/`, with or
// without the subdomain group) and ends at a host name, the `X$` half can
// never match: WebKit hands the compiled filter only normalised http(s) and
// ws(s) addresses, which always have a path after their host. Such an entry
// becomes the one entry `X[\/:&\?]`; any other X becomes the two entries,
// in the entry's place, so `ignore-previous-rules` still follows what it
// cancels.
//
//   ^[htpsw]+:\/\/([a-z0-9-]+\.)?ads\.example([\/:&\?].*)?$
//       -> ^[htpsw]+:\/\/([a-z0-9-]+\.)?ads\.example[\/:&\?]
//   \/banner([\/:&\?].*)?$
//       -> \/banner[\/:&\?]   and   \/banner$
//
// Element hiding (`css-display-none`) acts on the document a load belongs
// to, and every document is loaded (as a `document`) before anything in it:
// a hiding entry that names no resource type is compiled for documents
// only. It hides the same elements, but WebKit no longer weighs its domain
// conditions on every image and script the page loads (about 10,000 such
// entries in EasyList and uBlock's filters: +30 ms a page).
//
// The rules files (`<id>.json`) stay as the converter wrote them; only what
// is compiled changes.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The url-filters that together match exactly what `urlFilter` matches, in
// the cheaper form; empty when the filter has no cheaper form known here.
std::vector<std::string> cheaperUrlFilters(std::string_view urlFilter);

// Rewrites every entry of a JSON array of content-blocker entries in place,
// in order: an entry with a cheaper form is replaced by one copy per
// url-filter of that form, and a hiding entry without resource types is
// limited to documents. Entries of any other shape are kept as they are.
void rewriteForCompiling(nlohmann::json& entries);

} // namespace velmora
