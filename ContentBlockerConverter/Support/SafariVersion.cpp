/*
 * Maps a version number to one of a fixed set of Safari versions and answers version checks and
 * the rule limit from it. Up to 16.4 the enumerator alone tells versions apart, so the checks
 * depend on the enumerators being declared in ascending order. Above 16.4 the number itself is
 * kept and compared.
 */
#include "ContentBlockerConverter/Support/SafariVersion.h"

#include <charconv>
#include <cmath>

namespace velmora {

SafariVersion SafariVersion::fromNumber(double version)
{
    if (version == 16.4)
        return safari16_4();
    if (version > 16.4)
        return safari16_4Plus(version);
    // Truncating NaN or a number below the integer range is undefined.
    if (!(version > -1e18))
        return safari13();
    // The fraction is dropped, so 15.6 becomes safari15 and 16.3 becomes safari16.
    switch (static_cast<long long>(std::trunc(version))) {
    case 16: return safari16();
    case 15: return safari15();
    case 14: return safari14();
    default: return safari13();
    }
}

double SafariVersion::doubleValue() const
{
    switch (member_) {
    case Member::safari11:
    case Member::safari12:
    case Member::safari13: return 13.0;
    case Member::safari14: return 14.0;
    case Member::safari15: return 15.0;
    case Member::safari16: return 16.0;
    case Member::safari16_4: return 16.4;
    case Member::safari16_4Plus: return number_;
    }
    return 13.0;
}

bool SafariVersion::isSafari14OrGreater() const
{
    if (member_ == Member::safari16_4Plus)
        return number_ >= 14.0;
    return member_ >= Member::safari14;
}

bool SafariVersion::isSafari15OrGreater() const
{
    if (member_ == Member::safari16_4Plus)
        return number_ >= 15.0;
    return member_ >= Member::safari15;
}

bool SafariVersion::isSafari16_4OrGreater() const
{
    if (member_ == Member::safari16_4Plus)
        return number_ >= 16.4;
    return member_ >= Member::safari16_4;
}

int SafariVersion::rulesLimit() const
{
    return isSafari15OrGreater() ? 150000 : 50000;
}

std::string SafariVersion::description() const
{
    char buffer[64];
    double value = doubleValue();
    // Writes the shortest text that reads back as the same double: "16.4" for 16.4, but "13" for
    // 13.0.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // Integral values keep one fractional digit ("13.0"), as a decimal
    // rendering of a floating-point number does.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string SafariVersion::debugDescription() const
{
    return "Safari v" + description();
}

} // namespace velmora
