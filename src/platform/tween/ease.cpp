/*
 * Turns linear progress into eased progress with the tweeny library's easing functions, and
 * converts curves to and from their names. EaseValue settles the ends and NaN itself, so the
 * library sees only progress strictly between 0 and 1. Both name lookups walk the EnumNames table
 * in the header, so a new curve needs an enumerator, a table entry and a case in the switch.
 */
#include "platform/tween/ease.h"

#include <tweeny/easing.h>

namespace shimmer {

float EaseValue(Ease ease, float p) {
    // The curves are evaluated over the unit range. Both ends are pinned: some
    // closed forms (expo) only come near 0 and 1 there, and a tween must land
    // exactly on its target.
    if (!(p > 0.0f)) return 0.0f;  // NaN too
    if (p >= 1.0f) return 1.0f;
    using E = tweeny::easing;
    // Running from 0 to 1 makes the result a fraction of the way to the target: InQuad at 0.5
    // gives 0.25. The back and elastic curves may pass outside that range, so the result is not
    // clamped.
    constexpr float a = 0.0f, b = 1.0f;
    switch (ease) {
        case Ease::Linear: return E::linear.run(p, a, b);
        case Ease::InSine: return E::sinusoidalIn.run(p, a, b);
        case Ease::OutSine: return E::sinusoidalOut.run(p, a, b);
        case Ease::InOutSine: return E::sinusoidalInOut.run(p, a, b);
        case Ease::InQuad: return E::quadraticIn.run(p, a, b);
        case Ease::OutQuad: return E::quadraticOut.run(p, a, b);
        case Ease::InOutQuad: return E::quadraticInOut.run(p, a, b);
        case Ease::InCubic: return E::cubicIn.run(p, a, b);
        case Ease::OutCubic: return E::cubicOut.run(p, a, b);
        case Ease::InOutCubic: return E::cubicInOut.run(p, a, b);
        case Ease::InQuart: return E::quarticIn.run(p, a, b);
        case Ease::OutQuart: return E::quarticOut.run(p, a, b);
        case Ease::InOutQuart: return E::quarticInOut.run(p, a, b);
        case Ease::InQuint: return E::quinticIn.run(p, a, b);
        case Ease::OutQuint: return E::quinticOut.run(p, a, b);
        case Ease::InOutQuint: return E::quinticInOut.run(p, a, b);
        case Ease::InExpo: return E::exponentialIn.run(p, a, b);
        case Ease::OutExpo: return E::exponentialOut.run(p, a, b);
        case Ease::InOutExpo: return E::exponentialInOut.run(p, a, b);
        case Ease::InCirc: return E::circularIn.run(p, a, b);
        case Ease::OutCirc: return E::circularOut.run(p, a, b);
        case Ease::InOutCirc: return E::circularInOut.run(p, a, b);
        case Ease::InBack: return E::backIn.run(p, a, b);
        case Ease::OutBack: return E::backOut.run(p, a, b);
        case Ease::InOutBack: return E::backInOut.run(p, a, b);
        case Ease::InElastic: return E::elasticIn.run(p, a, b);
        case Ease::OutElastic: return E::elasticOut.run(p, a, b);
        case Ease::InOutElastic: return E::elasticInOut.run(p, a, b);
        case Ease::InBounce: return E::bounceIn.run(p, a, b);
        case Ease::OutBounce: return E::bounceOut.run(p, a, b);
        case Ease::InOutBounce: return E::bounceInOut.run(p, a, b);
    }
    // Reached only by a value outside the enumerators, such as a number cast to Ease.
    return p;
}

std::optional<Ease> EaseFromName(std::string_view name) {
    // The match is exact and case-sensitive: "OutQuad" is found, "outquad" is not.
    for (const auto& [e, n] : EnumNames<Ease>::entries)
        if (name == n) return e;
    return std::nullopt;
}

const char* EaseName(Ease ease) {
    for (const auto& [e, n] : EnumNames<Ease>::entries)
        if (e == ease) return n;
    // Agrees with EaseValue, which treats a value with no curve as linear.
    return "Linear";
}

}  // namespace shimmer
