/*
 * Supplies the software-centre address for reviews and a small test on the window's top inset.
 */
#include "Velmora/Support/Review.h"
#include "Velmora/Support/AppSettings.h"
#include "Velmora/Support/DeviceInfoManger.h"
#include "Velmora/Support/FeedbackMail.h"
#include "Velmora/Support/UserUniqueManager.h"

namespace velmora {

const std::string& writeReviewURL()
{
    // Initialised on the first call, so the returned reference stays valid afterwards.
    static const std::string url = "appstream://" + std::string(AppSettings::appStreamId);
    return url;
}

bool hasTopSafeAreaInset(std::optional<double> topInset)
{
    return topInset && *topInset > 20.0;
}

} // namespace velmora
