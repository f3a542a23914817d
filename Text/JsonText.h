#pragma once

#include <string>
#include <string_view>

namespace velmora::json {

// Appends `value` escaped for a JSON string: backslash escapes for \b \t \n
// \f \r, the double quote and the backslash, \u00XX (upper-case hex) for the
// other control bytes below 0x20; every other byte (0x7F, "/", multi-byte
// UTF-8) is copied unchanged. Values without escapes are appended in one
// go, the others written straight into `out`, sixteen bytes at a time.
void appendEscaped(std::string& out, std::string_view value);

// Whether any byte of `value` needs an escape: '"', '\\' or a control byte.
bool needsEscape(std::string_view value);

// appendEscaped into a fresh string.
std::string escaped(std::string_view value);

} // namespace velmora::json
