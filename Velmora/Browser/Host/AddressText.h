#pragma once
// What the browser loads for the text typed into its address entry.
//
//   addressFromEntry("example.org")          -> "https://example.org"
//   addressFromEntry("localhost:8080/a")     -> "http://localhost:8080/a"
//   addressFromEntry("http://example.org/")  -> unchanged
//   addressFromEntry("two words")            -> nothing (not an address)

#include <optional>
#include <string>
#include <string_view>

namespace velmora::browser {

std::optional<std::string> addressFromEntry(std::string_view text);

} // namespace velmora::browser
