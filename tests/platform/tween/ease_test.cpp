// Easing curves against their closed forms, their exact ends, and their names.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "platform/tween/ease.h"

namespace shimmer {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Four upward-opening parabolas, each reaching exactly 1 where it meets the next. Since n equals d
// * d (2.75 * 2.75 = 7.5625), the first piece gives n / (d * d) = 1 at p = 1 / d. Changing n or d
// alone would open gaps at the joins.
double BounceOut(double p) {
    const double n = 7.5625, d = 2.75;
    if (p < 1 / d) return n * p * p;
    // `centre` is in units of 1 / d and `top` is the piece's lowest value, as n is positive. With
    // (1.5, 0.75), p = 2 / d lies 0.5 / d from the centre and gives 0.25 + 0.75 = 1.
    auto at = [&](double centre, double top) { return n * (p - centre / d) * (p - centre / d) + top; };
    if (p < 2 / d) return at(1.5, 0.75);
    if (p < 2.5 / d) return at(2.25, 0.9375);
    return at(2.625, 0.984375);
}

struct Curve {
    Ease ease;
    // Takes the captureless lambdas and the plain function BounceOut alike.
    std::function<double(double)> f;
};

// The closed forms, written out once in double precision.
const Curve kCurves[] = {
    {Ease::Linear, [](double p) { return p; }},
    {Ease::InSine, [](double p) { return 1 - std::cos(p * kPi / 2); }},
    {Ease::OutSine, [](double p) { return std::sin(p * kPi / 2); }},
    {Ease::InOutSine, [](double p) { return -(std::cos(kPi * p) - 1) / 2; }},
    {Ease::InQuad, [](double p) { return p * p; }},
    {Ease::OutQuad, [](double p) { return 1 - (1 - p) * (1 - p); }},
    {Ease::InOutQuad, [](double p) { return p < 0.5 ? 2 * p * p : 1 - std::pow(-2 * p + 2, 2) / 2; }},
    {Ease::InCubic, [](double p) { return p * p * p; }},
    {Ease::OutCubic, [](double p) { return 1 - std::pow(1 - p, 3); }},
    {Ease::InOutCubic, [](double p) { return p < 0.5 ? 4 * p * p * p : 1 - std::pow(-2 * p + 2, 3) / 2; }},
    {Ease::InQuart, [](double p) { return std::pow(p, 4); }},
    {Ease::OutQuart, [](double p) { return 1 - std::pow(1 - p, 4); }},
    {Ease::InOutQuart, [](double p) { return p < 0.5 ? 8 * std::pow(p, 4) : 1 - std::pow(-2 * p + 2, 4) / 2; }},
    {Ease::InQuint, [](double p) { return std::pow(p, 5); }},
    {Ease::OutQuint, [](double p) { return 1 - std::pow(1 - p, 5); }},
    {Ease::InOutQuint, [](double p) { return p < 0.5 ? 16 * std::pow(p, 5) : 1 - std::pow(-2 * p + 2, 5) / 2; }},
    {Ease::InExpo, [](double p) { return std::pow(2, 10 * p - 10); }},
    {Ease::OutExpo, [](double p) { return 1 - std::pow(2, -10 * p); }},
    {Ease::InOutExpo,
     [](double p) { return p < 0.5 ? std::pow(2, 20 * p - 10) / 2 : (2 - std::pow(2, -20 * p + 10)) / 2; }},
    {Ease::InCirc, [](double p) { return 1 - std::sqrt(1 - p * p); }},
    {Ease::OutCirc, [](double p) { return std::sqrt(1 - (p - 1) * (p - 1)); }},
    {Ease::InOutCirc,
     [](double p) {
         // The split keeps both square roots real: 4 * p * p stays below 1 in the first half, and
         // the second half starts at (0 + 1) / 2 = 0.5.
         return p < 0.5 ? (1 - std::sqrt(1 - 4 * p * p)) / 2 : (std::sqrt(1 - std::pow(-2 * p + 2, 2)) + 1) / 2;
     }},
    {Ease::InBack, [](double p) { return 2.70158 * p * p * p - 1.70158 * p * p; }},
    {Ease::OutBack, [](double p) { return 1 + 2.70158 * std::pow(p - 1, 3) + 1.70158 * std::pow(p - 1, 2); }},
    {Ease::InOutBack,
     [](double p) {
         const double c = 1.70158 * 1.525;
         // The halves meet at 0.5 whatever c is: at p = 0.5 the second gives (1 * (-(c + 1) + c) +
         // 2) / 2 = 0.5.
         return p < 0.5 ? (std::pow(2 * p, 2) * ((c + 1) * 2 * p - c)) / 2
                        : (std::pow(2 * p - 2, 2) * ((c + 1) * (p * 2 - 2) + c) + 2) / 2;
     }},
    {Ease::InElastic,
     [](double p) { return -std::pow(2, 10 * p - 10) * std::sin((p * 10 - 10.75) * (2 * kPi / 3)); }},
    {Ease::OutElastic,
     [](double p) { return std::pow(2, -10 * p) * std::sin((p * 10 - 0.75) * (2 * kPi / 3)) + 1; }},
    {Ease::InOutElastic,
     [](double p) {
         // With this period the sine is -1 at p = 0.5, as (10 - 11.125) * c is -pi / 2, so both
         // halves give 0.5 there.
         const double c = 2 * kPi / 4.5;
         return p < 0.5 ? -(std::pow(2, 20 * p - 10) * std::sin((20 * p - 11.125) * c)) / 2
                        : (std::pow(2, -20 * p + 10) * std::sin((20 * p - 11.125) * c)) / 2 + 1;
     }},
    {Ease::InBounce, [](double p) { return 1 - BounceOut(1 - p); }},
    {Ease::OutBounce, BounceOut},
    {Ease::InOutBounce,
     [](double p) { return p < 0.5 ? (1 - BounceOut(1 - 2 * p)) / 2 : (1 + BounceOut(2 * p - 1)) / 2; }},
};

TEST(Ease, EveryCurveMatchesItsClosedForm) {
    // Only the counts are compared, so each row of kCurves must name a different curve.
    ASSERT_EQ(std::size(kCurves), std::size(EnumNames<Ease>::entries)) << "a curve without a closed form here";
    for (const Curve& c : kCurves) {
        SCOPED_TRACE(EaseName(c.ease));
        // 0.5 checks the second branch of the split curves. The ends are left to the next test
        // because some closed forms miss them: InExpo gives 2^-10, about 0.00098, at 0, where
        // EaseValue must return exactly 0.
        for (double p : {0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.95})
            EXPECT_NEAR(EaseValue(c.ease, static_cast<float>(p)), c.f(p), 2e-5) << "at " << p;
    }
}

TEST(Ease, EndsAreExactAndProgressOutsideIsHeld) {
    for (const auto& [e, name] : EnumNames<Ease>::entries) {
        SCOPED_TRACE(name);
        EXPECT_EQ(EaseValue(e, 0.0f), 0.0f);
        EXPECT_EQ(EaseValue(e, 1.0f), 1.0f);
        EXPECT_EQ(EaseValue(e, -0.5f), 0.0f);
        EXPECT_EQ(EaseValue(e, 3.0f), 1.0f);
        // NaN is neither below 0 nor above 1, so a clamp made of those two comparisons would let
        // it through; it has to count as the start.
        EXPECT_EQ(EaseValue(e, std::nanf("")), 0.0f);
    }
}

TEST(Ease, NamesRoundTripAndUnknownOnesAreRefused) {
    std::set<std::string> seen;
    for (const auto& [e, name] : EnumNames<Ease>::entries) {
        // A name that isn't found gives an empty optional, which never equals e, so this also
        // checks that the lookup succeeds.
        EXPECT_EQ(EaseFromName(name), e);
        EXPECT_STREQ(EaseName(e), name);
        // insert reports false for a name already in the set, so two curves sharing a name fail
        // here.
        EXPECT_TRUE(seen.insert(name).second) << name;
    }
    // Lookup is case-sensitive.
    EXPECT_FALSE(EaseFromName("inoutsine").has_value());
    EXPECT_FALSE(EaseFromName("").has_value());
    // A number from a scene file that names no curve eases linearly.
    EXPECT_FLOAT_EQ(EaseValue(static_cast<Ease>(200), 0.3f), 0.3f);
}

}  // namespace
}  // namespace shimmer
