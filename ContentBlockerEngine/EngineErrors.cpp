/*
 * Builds the text forms of the engine's failures, with describe choosing by the kind held in the
 * variant.
 */
#include "ContentBlockerEngine/EngineErrors.h"

namespace velmora {

std::string ContentBlockerError::debugDescription() const
{
    return "Invalid JSON: " + json_;
}

std::string EngineError::description() const
{
    return "schemeError(message: \"" + message_ + "\")";
}

std::string describe(const EngineFailure& failure)
{
    // std::visit needs a call operator that accepts each alternative, so a kind added to
    // EngineFailure needs one here.
    struct Visitor {
        std::string operator()(const ContentBlockerError& error) const { return error.debugDescription(); }
        std::string operator()(const JsonReaderError& error) const { return error.description(); }
        std::string operator()(const EngineError& error) const { return error.description(); }
    };
    return std::visit(Visitor {}, failure);
}

} // namespace velmora
