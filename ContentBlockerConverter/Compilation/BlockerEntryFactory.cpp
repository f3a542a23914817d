#include "ContentBlockerConverter/Compilation/BlockerEntryFactory.h"

#include "ContentBlockerConverter/Rules/SyntaxError.h"

namespace velmora {

std::string_view ConversionError::kindName() const
{
    switch (kind_) {
    case Kind::unsupportedRule: return "unsupportedRule";
    case Kind::unsupportedRegExp: return "unsupportedRegExp";
    case Kind::invalidDomains: return "invalidDomains";
    }
    return "unsupportedRule";
}

std::string ConversionError::description() const
{
    return errorDescription(kindName(), message_);
}

} // namespace velmora
