/*
 * Finishes the regular output, then takes the failure count, so that failures met while finishing
 * are included.
 */
#include "ContentBlockerConverter/Pipeline/Finishing.h"

namespace velmora {

bool Finishing::finishRegular()
{
    if (!joined_.session().finishRegular(progress_))
        return false;
    joined_.compilation().lists.errorsCount = joined_.errorsCount();
    return true;
}

} // namespace velmora
