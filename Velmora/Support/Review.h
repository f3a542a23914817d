#pragma once
// The store's write-review address and the test for a tall top safe area.

#include <optional>
#include <string>

namespace velmora {

// "itms-apps:" + host + "/us/app/apple-store/id" + app id + "?mt=8&action=write-review",
// built once.
const std::string& writeReviewURL();

// True when there is a window (topInset present) whose top safe-area inset
// exceeds 20 points.
bool hasTopSafeAreaInset(std::optional<double> topInset);

} // namespace velmora
