#pragma once

#include "ContentBlockerConverter/Rules/SyntaxError.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A parsed scriptlet call: the scriptlet's name and the JSON description the
// scriptlet runner wants, {"name":"<name>","args":["<arg>",...]}.
struct ScriptletCall {
    std::string name;
    std::string json;

    friend bool operator==(const ScriptletCall&, const ScriptletCall&) = default;
};

namespace ScriptletParser {

// Parses the content of a script rule that calls a scriptlet:
//   parse("//scriptlet('set-constant', 'ads', 'true')")
//     -> { "set-constant", R"({"name":"set-constant","args":["ads","true"]})" }
// The byte after the arguments (normally ")") is dropped unchecked.
ParseResult<ScriptletCall> parse(std::string_view data);

// Splits a list of quoted arguments ('a', "b") written with `separator` and
// blanks between them. A quote preceded by a backslash does not close the
// argument and the backslash is kept. An unterminated last argument is
// dropped; any other byte outside quotes is an error.
ParseResult<std::vector<std::string>> parseArguments(std::string_view text, char separator);

} // namespace ScriptletParser
} // namespace velmora
