/*
 * Measures the first touch from a start point and time, and raises a direction's list once the
 * travel is long enough within the time limit. Recognition can happen while the finger still moves
 * or when it lifts; both use startPos and startTime, which ResetTouchInput sets together.
 */
#include "input/swipe_input.h"

#include <cmath>

#include "platform/services/device.h"
#include "platform/core/time.h"

namespace shimmer {

namespace {
// Both axes are divided by the width, so a distance means the same in either direction: 0.1 is 108
// pixels on a screen 1080 wide.
Vector2 Normalised(const Touch& t) {
    const float w = static_cast<float>(Screen::width());
    return t.position / w;
}
}  // namespace

void SwipeInput::ResetTouchInput(const Touch& t) {
    startPos = Normalised(t);
    startTime = Time::time();
}

ClassEvent<>& SwipeInput::DirectionOf(Vector2 d) {
    if (std::abs(d.x) > std::abs(d.y)) return d.x > 0 ? OnSwipeRight : OnSwipeLeft;
    return d.y > 0 ? OnSwipeUp : OnSwipeDown;
}

void SwipeInput::Update() {
    if (Input::touchCount() > 0) {
        const Touch t = Input::GetTouch(0);
        const Vector2 q = Normalised(t);
        const float now = Time::time();
        if (t.phase == TouchPhase::Began) {
            ResetTouchInput(t);
        } else if (t.phase == TouchPhase::Moved) {
            // Too slow: measuring starts again from here, so a finger that rested can still swipe
            // without lifting.
            if (now - startTime > MAX_SWIPE_TIME) {
                ResetTouchInput(t);
                return;
            }
            const Vector2 d = q - startPos;
            if (glm::length(d) < MIN_SWIPE_DISTANCE) return;
            ClassEvent<>& list = DirectionOf(d);
            if (list.Count() > 0) {
                // Restarting before the raise keeps the same travel from counting again on the
                // next move or at the lift.
                ResetTouchInput(t);
                list.Raise();
            }
        }
        if (t.phase == TouchPhase::Ended) {
            if (now - startTime > MAX_SWIPE_TIME) return;
            const Vector2 d = q - startPos;
            if (glm::length(d) < MIN_SWIPE_DISTANCE) return;
            DirectionOf(d).Raise();
        }
    }
    if (!debugWithArrowKeys) return;
    if (Input::GetKeyDown(KeyCode::DownArrow)) OnSwipeDown.Raise();
    if (Input::GetKeyDown(KeyCode::UpArrow)) OnSwipeUp.Raise();
    if (Input::GetKeyDown(KeyCode::RightArrow)) OnSwipeRight.Raise();
    if (Input::GetKeyDown(KeyCode::LeftArrow)) OnSwipeLeft.Raise();
}

}  // namespace shimmer
