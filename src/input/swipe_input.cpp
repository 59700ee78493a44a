#include "input/swipe_input.h"

#include <cmath>

#include "platform/services/device.h"
#include "platform/core/time.h"

namespace shimmer {

namespace {
Vector2 Normalised(const Touch& t) {
    const float w = static_cast<float>(Screen::width());
    return t.position / w;
}
}  // namespace

void SwipeInput::ResetTouchInput(const Touch& t) {
    startPos = Normalised(t);
    startTime = Time::time();
}

SwipeInput::Callbacks& SwipeInput::DirectionOf(Vector2 d) {
    if (std::abs(d.x) > std::abs(d.y)) return d.x > 0 ? OnSwipeRight : OnSwipeLeft;
    return d.y > 0 ? OnSwipeUp : OnSwipeDown;
}

void SwipeInput::Call(const Callbacks& list) {
    const Callbacks snapshot = list;  // a callback may change the list
    for (const auto& cb : snapshot)
        if (cb) cb();
}

void SwipeInput::Update() {
    if (Input::touchCount() > 0) {
        const Touch t = Input::GetTouch(0);
        const Vector2 q = Normalised(t);
        const float now = Time::time();
        if (t.phase == TouchPhase::Began) {
            ResetTouchInput(t);
        } else if (t.phase == TouchPhase::Moved) {
            if (now - startTime > MAX_SWIPE_TIME) {
                ResetTouchInput(t);
                return;
            }
            const Vector2 d = q - startPos;
            if (glm::length(d) < MIN_SWIPE_DISTANCE) return;
            Callbacks& list = DirectionOf(d);
            if (!list.empty()) {
                ResetTouchInput(t);
                Call(list);
            }
        }
        if (t.phase == TouchPhase::Ended) {
            if (now - startTime > MAX_SWIPE_TIME) return;
            const Vector2 d = q - startPos;
            if (glm::length(d) < MIN_SWIPE_DISTANCE) return;
            Callbacks& list = DirectionOf(d);
            if (!list.empty()) Call(list);
        }
    }
    if (!debugWithArrowKeys) return;
    if (Input::GetKeyDown(KeyCode::DownArrow)) Call(OnSwipeDown);
    if (Input::GetKeyDown(KeyCode::UpArrow)) Call(OnSwipeUp);
    if (Input::GetKeyDown(KeyCode::RightArrow)) Call(OnSwipeRight);
    if (Input::GetKeyDown(KeyCode::LeftArrow)) Call(OnSwipeLeft);
}

}  // namespace shimmer
