// Designer operations on interface rectangles, reached through stored calls
// (an enable list sliding a panel in from off screen, a button nudging a
// badge). A rectangle places its node from its anchored position every time the
// interface is laid out, so moving the node itself would be undone: these move
// the anchored position.
//
// One rectangle has one such animation at a time: starting another stops every
// tween running on that rectangle first.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/tween/ease.h"

namespace shimmer {

class UiRect;

class AnimateRectFunctions : public Component {
public:
    static constexpr const char* kTypeName = "AnimateRectFunctions";

    // Puts the rectangle's anchored position at `start` at once and tweens it to
    // `destination` over `time` seconds along `easing`. With `realTime` the tween
    // runs on real time, so a panel opened while the game is paused (slowed to
    // almost nothing) still arrives. A time of 0 or less places it at
    // `destination` inside the call.
    void AnimateAnchoredPosition(Ref<UiRect> rect, Vector2 start, Vector2 destination, float time, Ease easing,
                                 bool realTime);
    // Stops the rectangle's animation where it is.
    void StopAnchoredPosition(Ref<UiRect> rect);
    // Sets the anchored position at once, stopping an animation of it.
    void SetAnchoredPosition(Ref<UiRect> rect, Vector2 pos);

    template <class V>
    static void Fields(V& v) {
        v.Method("AnimateAnchoredPosition", &AnimateRectFunctions::AnimateAnchoredPosition);
        v.Method("StopAnchoredPosition", &AnimateRectFunctions::StopAnchoredPosition);
        v.Method("SetAnchoredPosition", &AnimateRectFunctions::SetAnchoredPosition);
    }

private:
    // The rectangle, or null after one warning naming the call (a stored call whose
    // rectangle is not set is a scene configured wrongly).
    UiRect* Target(const Ref<UiRect>& rect, const char* call);

    bool warned_ = false;
};

}  // namespace shimmer
