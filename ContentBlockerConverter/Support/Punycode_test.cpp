/*
 * Checks domainToAscii on plain, fully non-ASCII and mixed names; "MÜNCHEN.de" shows that
 * lower-casing comes before encoding.
 */
#include "ContentBlockerConverter/Support/Punycode.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(Punycode, EncodesOnlyNonAsciiLabels)
{
    EXPECT_EQ(domainToAscii("example.org"), "example.org");
    EXPECT_EQ(domainToAscii("пример.рф"), "xn--e1afmkfd.xn--p1ai");
    EXPECT_EQ(domainToAscii("Bücher.example"), "xn--bcher-kva.example");
    EXPECT_EQ(domainToAscii("MÜNCHEN.de"), "xn--mnchen-3ya.de");
}

} // namespace
} // namespace velmora
