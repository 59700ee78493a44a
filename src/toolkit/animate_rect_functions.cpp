/*
 * Slides or places interface rectangles by their anchored position. Each operation first resolves
 * its rectangle through Target, giving up if there is none, then stops the tweens running on it,
 * so an older slide cannot overwrite the new position.
 */
#include "toolkit/animate_rect_functions.h"

#include <cmath>
#include <string>

#include "platform/services/log.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_rect.h"

namespace shimmer {

namespace {
bool Finite(const Vector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}  // namespace

// warned_ is shared by the three operations, so a component warns once, for whichever call lacks
// its rectangle first.
UiRect* AnimateRectFunctions::Target(const Ref<UiRect>& rect, const char* call) {
    if (UiRect* r = rect.Get()) return r;
    if (!warned_)
        Log::Warning("AnimateRectFunctions on \"" + node().PathName() + "\": " + call +
                     " was given no rectangle; set the call's UiRect");
    warned_ = true;
    return nullptr;
}

void AnimateRectFunctions::AnimateAnchoredPosition(Ref<UiRect> rect, Vector2 start, Vector2 destination, float time,
                                                   Ease easing, bool realTime) {
    UiRect* r = Target(rect, "AnimateAnchoredPosition");
    if (!r) return;
    Tween::StopAll(*r);
    // A position that is not a number would leave the panel nowhere: keep it where it is.
    if (!Finite(start) || !Finite(destination)) {
        Log::Warning("AnimateRectFunctions on \"" + node().PathName() +
                     "\": AnimateAnchoredPosition was given a position that is not a number; the rectangle stays");
        return;
    }
    // Written as a negation so that a time that is not a number also lands here.
    if (!(time > 0) || !std::isfinite(time)) {
        r->anchoredPosition = destination;
        return;
    }
    // Set before the tween is made, because AnchorMoveTo is given only the destination.
    r->anchoredPosition = start;
    Tween::AnchorMoveTo(*r, destination, time).Easing(easing).RealTime(realTime);
}

void AnimateRectFunctions::StopAnchoredPosition(Ref<UiRect> rect) {
    if (UiRect* r = Target(rect, "StopAnchoredPosition")) Tween::StopAll(*r);
}

void AnimateRectFunctions::SetAnchoredPosition(Ref<UiRect> rect, Vector2 pos) {
    UiRect* r = Target(rect, "SetAnchoredPosition");
    if (!r) return;
    Tween::StopAll(*r);
    // A position that is not a number is dropped, though the animation has already been stopped.
    if (Finite(pos)) r->anchoredPosition = pos;
}

}  // namespace shimmer
