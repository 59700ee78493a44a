// Recognises quick one-finger swipes in four directions and announces them
// through class-wide callback lists; the arrow keys can stand in for testing.
#pragma once

#include "platform/core/class_event.h"
#include "platform/core/component.h"
#include "platform/input/input.h"
#include "platform/core/math.h"

namespace shimmer {

class SwipeInput : public Component {
public:
    static constexpr const char* kTypeName = "SwipeInput";

    // A callback: SwipeCallback::Bind<&Menu::Next>(this), or ::From(lambda).
    using SwipeCallback = Event<>::Handler;
    // Class-wide lists, kept by the engine and outliving the scene: any code may
    // add or remove callbacks, or clear a list to replace it.
    static inline ClassEvent<> OnSwipeUp{"SwipeInput.OnSwipeUp"};
    static inline ClassEvent<> OnSwipeDown{"SwipeInput.OnSwipeDown"};
    static inline ClassEvent<> OnSwipeLeft{"SwipeInput.OnSwipeLeft"};
    static inline ClassEvent<> OnSwipeRight{"SwipeInput.OnSwipeRight"};

    // Longest time, in game seconds, from the start of a swipe to its recognition.
    static constexpr float MAX_SWIPE_TIME = 0.75f;
    // Shortest travel that counts, in screen widths (on both axes).
    static constexpr float MIN_SWIPE_DISTANCE = 0.1f;

    bool debugWithArrowKeys = true;

    void Update() override;

    template <class V>
    static void Fields(V& v) {
        v("debugWithArrowKeys", &SwipeInput::debugWithArrowKeys);
    }

private:
    void ResetTouchInput(const Touch& t);
    // The list for a travel: left/right when |dx| > |dy|, else up/down (ties go vertical).
    static ClassEvent<>& DirectionOf(Vector2 d);

    Vector2 startPos{0.0f};
    float startTime = 0;
};

}  // namespace shimmer
