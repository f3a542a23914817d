#pragma once
// The write-review address and the test for a tall top safe area.

#include <optional>
#include <string>

namespace velmora {

// "appstream://" + the app's AppStream id: the software centre opens the
// app's page, where its reviews are. Built once.
const std::string& writeReviewURL();

// True when there is a window (topInset present) whose top safe-area inset
// exceeds 20 points.
bool hasTopSafeAreaInset(std::optional<double> topInset);

} // namespace velmora
