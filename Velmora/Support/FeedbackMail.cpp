/*
 * Builds the text of a feedback mail and packs it into a mailto: address. composeURI is where the
 * parts meet: it fetches the device details, has subject and body lay them out as plain text, and
 * percent-encodes both only when joining them.
 */
#include "Velmora/Support/FeedbackMail.h"

#include "Velmora/Platform/Localization.h"
#include "Velmora/Support/AppSettings.h"
#include "Velmora/Support/DeviceInfoManger.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace velmora::FeedbackMail {
namespace {

constexpr std::string_view separator = "-------------------";

// Encodes everything but letters, digits and "-._~", including each byte of non-ASCII text. A line
// break becomes %0A and "&" becomes %26; a bare "&" in the subject would end that parameter early.
std::string escaped(const std::string& text)
{
    char* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string result(escaped);
    g_free(escaped);
    return result;
}

} // namespace

std::string recipient()
{
    return std::string(AppSettings::supportMail);
}

std::string subject(std::string_view displayName)
{
    return "[" + std::string(displayName) + "] " + localized("label_settings_feedback");
}

std::string body(std::string_view appVersion, std::string_view deviceModel,
    std::string_view platform, std::string_view feedbackId)
{
    std::string text = "\n\n\n";
    text += separator;
    text += "\nVersion: ";
    text += appVersion;
    text += "\nPlatform: ";
    text += deviceModel;
    text += ' ';
    text += platform;
    text += "\nFeedback ID: ";
    text += feedbackId;
    text += '\n';
    text += separator;
    text += '\n';
    return text;
}

std::string newFeedbackId()
{
    char* uuid = g_uuid_string_random();
    std::string id(uuid);
    g_free(uuid);
    // The lambda takes unsigned char because toupper is undefined for negative values.
    std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return id;
}

std::string composeURI()
{
    // Each call draws a new feedback id, so two addresses composed on the same machine differ.
    std::string mailSubject = subject(DeviceInfoManger::appDisplayName());
    std::string mailBody = body(DeviceInfoManger::appVersion(), DeviceInfoManger::deviceModel(),
        DeviceInfoManger::platformName(), newFeedbackId());
    return "mailto:" + recipient() + "?subject=" + escaped(mailSubject) + "&body=" + escaped(mailBody);
}

} // namespace velmora::FeedbackMail
