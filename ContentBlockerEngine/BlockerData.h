#pragma once

#include <span>
#include <string>
#include <vector>

namespace velmora {

// The answer for one page address: what the extension host injects there.
// Each list holds the contributions of later rules first.
struct BlockerData {
    std::vector<std::string> scripts {};     // `script` of "script" rules
    std::vector<std::string> cssExtended {}; // `css` of "css-extended" rules
    std::vector<std::string> cssInject {};   // `css` of "css-inject" rules
    std::vector<std::string> scriptlets {};  // `scriptletParam` of "scriptlet" rules

    // Pretty-printed JSON with sorted keys; all four lists are always present:
    //   {
    //     "cssExtended": [],
    //     "cssInject": [
    //       "#ad { display: none }"
    //     ],
    //     "scriptlets": [],
    //     "scripts": []
    //   }
    std::string toJson() const;

    friend bool operator==(const BlockerData&, const BlockerData&) = default;
};

// The same JSON as BlockerData::toJson, from the texts where they are kept
// (a lookup writes its answer without copying them first).
std::string blockerDataJson(std::span<const std::string* const> scripts, std::span<const std::string* const> cssExtended,
    std::span<const std::string* const> cssInject, std::span<const std::string* const> scriptlets);

} // namespace velmora
