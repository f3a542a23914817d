#pragma once

#include <compare>
#include <string>

namespace velmora {

// The browser version a conversion targets. It decides the entry limit
// (50000 or 150000) and three feature gates (version >= 14, >= 15, >= 16.4).
//
//   SafariVersion v = SafariVersion::fromNumber(16.5);   // safari16_4Plus(16.5)
//   v.isSafari16_4OrGreater();                           // true
//   v.rulesLimit();                                       // 150000
//
// Named members compare by member; safari16_4Plus values compare by number.
class SafariVersion {
public:
    enum class Member { safari11, safari12, safari13, safari14, safari15, safari16, safari16_4, safari16_4Plus };

    static constexpr SafariVersion safari11() { return SafariVersion(Member::safari11); }
    static constexpr SafariVersion safari12() { return SafariVersion(Member::safari12); }
    static constexpr SafariVersion safari13() { return SafariVersion(Member::safari13); }
    static constexpr SafariVersion safari14() { return SafariVersion(Member::safari14); }
    static constexpr SafariVersion safari15() { return SafariVersion(Member::safari15); }
    static constexpr SafariVersion safari16() { return SafariVersion(Member::safari16); }
    static constexpr SafariVersion safari16_4() { return SafariVersion(Member::safari16_4); }
    static constexpr SafariVersion safari16_4Plus(double version) { return SafariVersion(Member::safari16_4Plus, version); }

    // 16.4 -> safari16_4; above 16.4 -> safari16_4Plus(v); otherwise the
    // integer part picks safari16/15/14, anything else is safari13.
    static SafariVersion fromNumber(double version);

    constexpr Member member() const { return member_; }
    double doubleValue() const;
    bool isSafari14OrGreater() const;
    bool isSafari15OrGreater() const;
    bool isSafari16_4OrGreater() const;
    int rulesLimit() const;

    // Shortest decimal form that reads back as doubleValue(): "13.0", "16.4".
    std::string description() const;
    // "Safari v" + description().
    std::string debugDescription() const;

    friend bool operator==(const SafariVersion& a, const SafariVersion& b)
    {
        if (a.member_ != b.member_)
            return false;
        return a.member_ != Member::safari16_4Plus || a.number_ == b.number_;
    }

private:
    constexpr explicit SafariVersion(Member member, double number = 0) : member_(member), number_(number) {}

    Member member_;
    double number_;
};

} // namespace velmora
