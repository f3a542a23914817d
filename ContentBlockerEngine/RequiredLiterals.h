#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::engine {

// The runs of literal text that every address matching `expression` must
// contain: escapes are unescaped, classes (with the classes nested in them),
// groups, the counts of counted repetitions ("{10,20}") and anything a
// quantifier makes optional are left out, and a top-level alternation leaves
// nothing. The index files converter-style shortcuts under these runs.
//
//   requiredLiterals(R"([htpsw]+:\/\/([a-z0-9-]+\.)*ads\.example)") -> { "://", "ads.example" }
//
// A letter or digit escape ("\d", "\x41") only ends a run, and a group's
// flags ("(?i)") are not read: for an exact test, see literalsEveryMatchHolds.
std::vector<std::string> requiredLiterals(std::string_view expression);

// The runs every match of the RE2 expression `pattern` (case-sensitive,
// as the lookup compiles url-filters) must contain, when that can be told
// for certain: nothing for a pattern with a letter or digit escape, an
// escaped bracket, a group with flags or an alternation anywhere. A lookup that finds one of them
// missing from the address need not run the expression.
std::vector<std::string> literalsEveryMatchHolds(std::string_view pattern);

} // namespace velmora::engine
