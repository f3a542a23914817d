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
// only. It hides the same elements, but on every image and script the page
// loads WebKit tests only the entry's resource type instead of its domain
// conditions (about 10,000 such entries in EasyList and uBlock's filters:
// +30 ms a page).
//
// That test still runs for every hiding entry with a domain condition on
// every load, one entry at a time (10-30 ns per entry and load, whatever
// the number of domains it names), and so does the whole condition of every
// other entry that matches every address (`.*`): 9,000 such hiding entries
// cost about as much as all the blocking rules together, and each of the
// 900 site exceptions of EasyList and uBlock's filters costs more. So
// entries that act together are compiled as one:
//   - block and hiding entries with the same action and the same trigger
//     but for their if-domain lists become one entry with the union of the
//     lists (it acts on a site when one of them would);
//   - hiding entries with the same trigger become one entry with their
//     selectors joined by ", ", when every selector is in the plain subset
//     of CSS below: WebKit drops a whole entry for one selector it does not
//     parse, so a joined entry must hold only selectors every WebKit parses;
//   - likewise exceptions (`ignore-previous-rules`) with the same trigger
//     but for their if-domain lists, within a run of exceptions with
//     nothing between them: such a run cancels what comes before it when
//     one of its entries matches, whichever it is.
// Block and hiding entries are only merged between the same two exceptions
// (those cancel what comes before them and nothing after), and a merged
// entry takes the place of the first of its entries: the order of block
// and hiding entries among themselves matters to nothing. Domain lists of
// hiding entries are written sorted, so that equal lists compare equal.
//
//   {"if-domain":["*a.example"]} .ad    {"if-domain":["*b.example"]} .ad
//       -> {"if-domain":["*a.example","*b.example"]} .ad
//   {"if-domain":["*a.example"]} .ad    {"if-domain":["*a.example"]} #top
//       -> {"if-domain":["*a.example"]} .ad, #top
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

// Whether `selectors` is a selector list in the plain subset of CSS that
// WebKit parses (each construct checked with WebKit itself): type, `*`, `#id`, `.class` (names of
// ASCII letters, digits, '-', '_' and backslash escapes of other printable
// characters), attribute tests with an ident or quoted value and an `i`
// flag, the structural pseudo-classes (`:first-child` ...
// `:nth-of-type(2n+1)`, `:empty`, `:root`), `:not()`, `:is()`, `:where()`
// and `:has()` of such lists (no `:has()` anywhere inside another, which
// WebKit refuses), joined by blanks, '>', '+', '~' and ", ".
bool isPlainSelectorList(std::string_view selectors);

// Rewrites a JSON array of content-blocker entries in place, in order: an
// entry with a cheaper form is replaced by one copy per url-filter of that
// form, a hiding entry without resource types is limited to documents, and
// entries that act together are merged (above). Entries of any other
// shape are kept as they are.
void rewriteForCompiling(nlohmann::json& entries);

} // namespace velmora
