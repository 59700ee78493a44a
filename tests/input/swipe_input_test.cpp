// The swipe detector: direction rule, distance in screen widths, time window,
// announcements while moving and at the lift, arrow keys.
#include <gtest/gtest.h>

#include "input/swipe_input.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Collects announcements in `got` in the order they arrive, so a test can check their number as
// well as their direction. Frames last 0.05 s, the unit in which the tests spend the time window.
class Swipes : public test::EngineTest {
protected:
    Swipes() : EngineTest(0.05, DevicePlatform::Android) {  // 540 px wide: 0.1 widths = 54 px
        swipe = engine().CreateNode("swipe")->AddComponent<SwipeInput>();
        Listen();
        Frames(1);
    }
    void Listen() {
        SwipeInput::OnSwipeUp.Subscribe(SwipeInput::SwipeCallback::From([this] { got.push_back("up"); }));
        SwipeInput::OnSwipeDown.Subscribe(SwipeInput::SwipeCallback::From([this] { got.push_back("down"); }));
        SwipeInput::OnSwipeLeft.Subscribe(SwipeInput::SwipeCallback::From([this] { got.push_back("left"); }));
        SwipeInput::OnSwipeRight.Subscribe(SwipeInput::SwipeCallback::From([this] { got.push_back("right"); }));
    }
    void Touch(TouchPhase phase, Vector2 p) {
        InputSystem::Current()->InjectTouch(0, phase, p);
        Frames(1);
    }
    SwipeInput* swipe;
    std::vector<std::string> got;
};

using Lines = std::vector<std::string>;

TEST_F(Swipes, DirectionRuleWithTiesGoingVertical) {
    struct Case {
        Vector2 to;
        const char* dir;
    };
    for (Case c : {Case{{100, 0}, "right"}, Case{{-100, 0}, "left"}, Case{{0, 100}, "up"}, Case{{0, -100}, "down"},
                   Case{{60, 60}, "up"}, Case{{-60, -60}, "down"}}) {
        got.clear();
        Touch(TouchPhase::Began, {200, 200});
        // The move passes 54 px on at least one axis, so it announces at once and restarts the
        // measurement there. The lift at the same point then measures 0 px, which is why each case
        // expects exactly one line.
        Touch(TouchPhase::Moved, Vector2(200, 200) + c.to);
        Touch(TouchPhase::Ended, Vector2(200, 200) + c.to);
        EXPECT_EQ(got, Lines{c.dir}) << c.to.x << "," << c.to.y;
    }
}

TEST_F(Swipes, VerticalDistanceIsMeasuredInScreenWidths) {
    Touch(TouchPhase::Began, {100, 100});
    Touch(TouchPhase::Moved, {100, 150});  // 50 px < 54 px
    EXPECT_TRUE(got.empty());
    // Counted in heights of 960 px the limit would be 96 px, and this move would stay silent.
    Touch(TouchPhase::Moved, {100, 156});  // 56 px: 0.104 widths (only 0.058 heights)
    EXPECT_EQ(got, Lines{"up"});
    Touch(TouchPhase::Ended, {100, 180});  // 24 px more since the reset: nothing more
    EXPECT_EQ(got, Lines{"up"});
}

TEST_F(Swipes, ALiftAfterTheTimeWindowAnnouncesNothing) {
    Touch(TouchPhase::Began, {100, 100});
    for (int i = 0; i < 15; ++i) Touch(TouchPhase::Stationary, {100, 100});  // 0.75 s more
    // The lift is 300 px away, about 0.56 widths, so distance would allow a swipe and only the
    // elapsed time rules it out.
    Touch(TouchPhase::Ended, {400, 100});
    EXPECT_TRUE(got.empty());
}

TEST_F(Swipes, WithoutListenersTheStartStaysForTheLift) {
    SwipeInput::OnSwipeRight.Clear();
    Touch(TouchPhase::Began, {100, 100});
    // With nobody listening for right, these 100 px announce nothing and leave the start at x =
    // 100. The lift then measures 110 px; from a start reset to 200 it would be 10 px and too
    // short.
    Touch(TouchPhase::Moved, {200, 100});
    SwipeInput::OnSwipeRight.Subscribe(SwipeInput::SwipeCallback::From([this] { got.push_back("right"); }));
    Touch(TouchPhase::Ended, {210, 100});
    EXPECT_EQ(got, Lines{"right"}) << "the lift measured from the original start";
}

TEST_F(Swipes, ArrowKeysUnlessTurnedOffOrAnEarlyEndOfTheFrame) {
    InputSystem::Current()->InjectKey(KeyCode::LeftArrow, true);
    Frames(1);
    EXPECT_EQ(got, Lines{"left"});
    InputSystem::Current()->InjectKey(KeyCode::LeftArrow, false);
    Touch(TouchPhase::Began, {100, 100});
    // Key and finger act in the same frame: the 10 px move is about 0.02 widths, so no swipe comes
    // of it, and the key goes unread as well.
    InputSystem::Current()->InjectKey(KeyCode::UpArrow, true);
    Touch(TouchPhase::Moved, {110, 100});  // too short: the frame ends before the keys
    EXPECT_EQ(got, Lines{"left"});
    InputSystem::Current()->InjectKey(KeyCode::UpArrow, false);
    Frames(1);
    swipe->debugWithArrowKeys = false;
    InputSystem::Current()->InjectKey(KeyCode::DownArrow, true);
    Frames(1);
    EXPECT_EQ(got, Lines{"left"});
}

}  // namespace
}  // namespace shimmer
