#pragma once
// The feedback mail: recipient, subject and plain-text body with the device
// details and a fresh feedback id, and the mailto: address that opens it in
// the user's mail program.

#include <string>
#include <string_view>

namespace velmora::FeedbackMail {

std::string recipient();
// "[" + displayName + "] " + localized "label_settings_feedback".
std::string subject(std::string_view displayName);
// Three empty lines, separator, "Version: ", "Platform: <model> <platform>"
// (the system: distribution and kernel), "Feedback ID: <id>", separator,
// final line break.
std::string body(std::string_view appVersion, std::string_view deviceModel,
    std::string_view platform, std::string_view feedbackId);
// A new random UUID, upper case, 36 characters.
std::string newFeedbackId();
// mailto:<recipient>?subject=...&body=... (percent-encoded), with the
// device's details, this system and a new feedback id.
std::string composeURI();

} // namespace velmora::FeedbackMail
