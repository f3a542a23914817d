#pragma once

// Real filter lists shipped by Debian's webext-ublock-origin-firefox, shared
// by the benchmarks.

#include "Text/Text.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmora::bench {

inline const std::string kListDirectory =
    "/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/assets/";

inline std::string easyListPath() { return kListDirectory + "thirdparties/easylist/easylist.txt"; }
inline std::string easyPrivacyPath() { return kListDirectory + "thirdparties/easylist/easyprivacy.txt"; }
inline std::string ublockFiltersPath() { return kListDirectory + "ublock/filters.min.txt"; }
inline std::string ublockUnbreakPath() { return kListDirectory + "ublock/unbreak.min.txt"; }

// The whole file, or the empty text when it cannot be read.
inline std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

using text::splitLines;

} // namespace velmora::bench
