/*
 * Checks SafariVersion with a table run through the accessors, the mapping from a number to a
 * member, and equality. The table shows the gates and the entry limit following the numeric value,
 * while the last test shows equality looking at the member first. Two versions can therefore share
 * value, text and limit and still be unequal.
 */
#include "ContentBlockerConverter/Support/SafariVersion.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(SafariVersion, MembersHaveTheirValuesGatesAndLimits)
{
    struct Case {
        SafariVersion version;
        double value;
        bool atLeast14, atLeast15, atLeast16_4;
        int limit;
        const char* text;
    };
    // The safari16_4Plus rows show that the stored number decides, not the member's name: 14.5
    // passes just the first gate and keeps 50000, while 15.0 sits on the edge where the limit
    // becomes 150000.
    const Case cases[] = {
        { SafariVersion::safari11(), 13.0, false, false, false, 50000, "13.0" },
        { SafariVersion::safari12(), 13.0, false, false, false, 50000, "13.0" },
        { SafariVersion::safari13(), 13.0, false, false, false, 50000, "13.0" },
        { SafariVersion::safari14(), 14.0, true, false, false, 50000, "14.0" },
        { SafariVersion::safari15(), 15.0, true, true, false, 150000, "15.0" },
        { SafariVersion::safari16(), 16.0, true, true, false, 150000, "16.0" },
        { SafariVersion::safari16_4(), 16.4, true, true, true, 150000, "16.4" },
        { SafariVersion::safari16_4Plus(17.2), 17.2, true, true, true, 150000, "17.2" },
        { SafariVersion::safari16_4Plus(14.5), 14.5, true, false, false, 50000, "14.5" },
        { SafariVersion::safari16_4Plus(15.0), 15.0, true, true, false, 150000, "15.0" },
        { SafariVersion::safari16_4Plus(13.0), 13.0, false, false, false, 50000, "13.0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.debugDescription());
        // An exact comparison: doubleValue() must give the very double the literal denotes, not
        // one that arithmetic left a last bit away.
        EXPECT_EQ(c.version.doubleValue(), c.value);
        EXPECT_EQ(c.version.isSafari14OrGreater(), c.atLeast14);
        EXPECT_EQ(c.version.isSafari15OrGreater(), c.atLeast15);
        EXPECT_EQ(c.version.isSafari16_4OrGreater(), c.atLeast16_4);
        EXPECT_EQ(c.version.rulesLimit(), c.limit);
        EXPECT_EQ(c.version.description(), c.text);
    }
}

TEST(SafariVersion, FromNumberPicksTheMember)
{
    EXPECT_EQ(SafariVersion::fromNumber(16.4), SafariVersion::safari16_4());
    EXPECT_EQ(SafariVersion::fromNumber(16.5), SafariVersion::safari16_4Plus(16.5));
    EXPECT_EQ(SafariVersion::fromNumber(17), SafariVersion::safari16_4Plus(17));
    // Just under 16.4 the integer part decides, so 16.3 drops to safari16. At the low end 12 and
    // -3 both land on safari13, not on safari12 or an error.
    EXPECT_EQ(SafariVersion::fromNumber(16.3), SafariVersion::safari16());
    EXPECT_EQ(SafariVersion::fromNumber(15.9), SafariVersion::safari15());
    EXPECT_EQ(SafariVersion::fromNumber(14), SafariVersion::safari14());
    EXPECT_EQ(SafariVersion::fromNumber(12), SafariVersion::safari13());
    EXPECT_EQ(SafariVersion::fromNumber(-3), SafariVersion::safari13());
}

TEST(SafariVersion, EqualityAndDebugText)
{
    EXPECT_EQ(SafariVersion::safari11().debugDescription(), "Safari v13.0");
    EXPECT_NE(SafariVersion::safari11(), SafariVersion::safari13()); // same value, different members
    // Both stand for 16.4 but differ by member, so the fromNumber(16.4) check above really tells
    // the two apart.
    EXPECT_NE(SafariVersion::safari16_4(), SafariVersion::safari16_4Plus(16.4));
    EXPECT_NE(SafariVersion::safari16_4Plus(17), SafariVersion::safari16_4Plus(18));
}

} // namespace
} // namespace velmora
