#pragma once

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

} // namespace velmora
