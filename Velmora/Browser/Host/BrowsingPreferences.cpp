#include "Velmora/Browser/Host/BrowsingPreferences.h"

#include "Velmora/Platform/BrowserSettings.h"

namespace velmora::browser {
namespace {

constexpr const char* group = "browser";
constexpr const char* keepDataKey = "keep-data";

} // namespace

bool BrowsingPreferences::keepsData() const
{
    return readKeyFileBoolean(m_file, group, keepDataKey);
}

bool BrowsingPreferences::setKeepsData(bool keep)
{
    // Read anew so that the [extensions] switches written meanwhile survive.
    return writeKeyFileBoolean(m_file, group, keepDataKey, keep);
}

} // namespace velmora::browser
