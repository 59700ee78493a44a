// Touches, mouse buttons and keys: how queued events become each frame's state.
#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Drives the input system with injected events and reads the result through the static Input
// calls. Injected events wait in a queue until a frame runs, so each test injects, calls Frames(1)
// and then checks that frame's state. Presses and releases show for one frame, while held buttons,
// keys and resting fingers carry over from frame to frame.
class InputTest : public test::EngineTest {
protected:
    InputSystem& in() { return *engine().GetSystem<InputSystem>(); }
    // Phases of this frame's touches, in list order, with their finger ids.
    std::vector<std::pair<int, TouchPhase>> Touches() {
        std::vector<std::pair<int, TouchPhase>> out;
        // The index is a place in this frame's list, not a finger id; the id has to be read from
        // the touch.
        for (int i = 0; i < Input::touchCount(); ++i) out.emplace_back(Input::GetTouch(i).fingerId, Input::GetTouch(i).phase);
        return out;
    }
};

using P = TouchPhase;
using TouchList = std::vector<std::pair<int, TouchPhase>>;

TEST_F(InputTest, TouchGoesThroughItsPhasesAndVanishesAfterLifting) {
    EXPECT_EQ(Input::touchCount(), 0);
    // Id 7 differs from index 0, under which the touch is read below, so mixing up the two would
    // show.
    in().InjectTouch(7, P::Began, {100, 200});
    Frames(1);
    EXPECT_EQ(Touches(), (TouchList{{7, P::Began}}));
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(100, 200));
    Frames(1);  // no event: a resting finger
    EXPECT_EQ(Touches(), (TouchList{{7, P::Stationary}}));
    in().InjectTouch(7, P::Moved, {110, 190});
    in().InjectTouch(7, P::Moved, {120, 230});  // two moves in one frame add up
    Frames(1);
    EXPECT_EQ(Touches(), (TouchList{{7, P::Moved}}));
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(120, 230));
    // Measured from the position of the frame before, (100, 200): 120 - 100 = 20 and 230 - 200 =
    // 30.
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(20, 30));
    Frames(1);
    EXPECT_EQ(Touches(), (TouchList{{7, P::Stationary}}));
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(0, 0));
    // The lifting event brings its own position, and the touch stays listed for one more frame so
    // that a game can see it end.
    in().InjectTouch(7, P::Ended, {121, 231});
    Frames(1);
    EXPECT_EQ(Touches(), (TouchList{{7, P::Ended}}));
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(121, 231));
    Frames(1);
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, EdgesWithinOneFrameAreSpreadOverFramesNotLost) {
    // A quick tap, click and key press delivered inside one frame.
    in().InjectTouch(1, P::Began, {10, 10});
    in().InjectTouch(1, P::Ended, {10, 10});
    in().InjectTouch(1, P::Began, {50, 50});  // the same finger again
    in().InjectMouseButton(0, true);
    in().InjectMouseButton(0, false);
    in().InjectKey(KeyCode::UpArrow, true);
    in().InjectKey(KeyCode::UpArrow, false);
    // Each finger, button and key moves on by one edge per frame, independently of the others.
    // Finger 1 therefore needs three frames for Began, Ended and Began, while the button and the
    // key are done after two.
    Frames(1);
    EXPECT_EQ(Touches(), (TouchList{{1, P::Began}}));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    // Still held in this frame, although its release is already queued.
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::UpArrow));
    Frames(1);
    EXPECT_EQ(Touches(), (TouchList{{1, P::Ended}}));
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::UpArrow));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::UpArrow));
    Frames(1);
    EXPECT_EQ(Touches(), (TouchList{{1, P::Began}}));
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(50, 50));
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
}

TEST_F(InputTest, RemainingFingerMovesToTheFrontWithoutANewBegan) {
    in().InjectTouch(3, P::Began, {1, 1});
    in().InjectTouch(4, P::Began, {2, 2});
    Frames(1);
    EXPECT_EQ(Touches(), (TouchList{{3, P::Began}, {4, P::Began}}));
    in().InjectTouch(3, P::Ended, {1, 1});
    in().InjectTouch(4, P::Moved, {3, 3});
    // The lifted finger keeps index 0 during its Ended frame. Only in the next frame does finger 4
    // move up from index 1, and it then reads Stationary, since a change of place is not a press.
    Frames(1);
    EXPECT_EQ(Touches(), (TouchList{{3, P::Ended}, {4, P::Moved}}));
    Frames(1);
    EXPECT_EQ(Touches(), (TouchList{{4, P::Stationary}}));
    // A cancelled touch leaves as a lifted one does: listed for one frame, then gone.
    in().InjectTouch(4, P::Cancelled, {3, 3});
    Frames(1);
    EXPECT_EQ(Touches(), (TouchList{{4, P::Cancelled}}));
    Frames(1);
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, EventsForUnknownFingersAreReadSafely) {
    in().InjectTouch(9, P::Ended, {0, 0});      // never went down: ignored
    in().InjectTouch(5, P::Moved, {4, 4});      // first seen moving: it starts as a press
    in().InjectTouch(5, P::Began, {6, 6});      // a second began while down: a move
    Frames(1);
    // Finger 9 leaves no entry, and the later events of finger 5 do not hide its Began.
    EXPECT_EQ(Touches(), (TouchList{{5, P::Began}}));
    in().InjectTouch(5, P::Began, {8, 8});
    Frames(1);
    EXPECT_EQ(Touches(), (TouchList{{5, P::Moved}}));
    log.Clear();
    // Only one touch is listed, so index 3 is out of range: the caller gets a touch that reads as
    // Cancelled, and an error is logged.
    EXPECT_EQ(Input::GetTouch(3).phase, P::Cancelled);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "GetTouch(3)"));
}

TEST_F(InputTest, MouseAndKeyEdgesLastOneFrame) {
    in().InjectMousePosition({30, 40});
    in().InjectMouseButton(0, true);
    in().InjectKey(KeyCode::LeftArrow, true);
    Frames(1);
    EXPECT_EQ(Input::mousePosition(), Vector3(30, 40, 0));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_FALSE(Input::GetMouseButton(1));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::LeftArrow));
    // A second key-down without a release makes no new edge, so GetKeyDown is false below while
    // GetKey stays true.
    in().InjectKey(KeyCode::LeftArrow, true);  // auto-repeat of a held key
    in().InjectMousePosition({35, 45});
    Frames(1);
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::mousePosition(), Vector3(35, 45, 0));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::LeftArrow));
    EXPECT_TRUE(Input::GetKey(KeyCode::LeftArrow));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::RightArrow));
    // Stands in for separate release events: after the next frame both the held button and the
    // held key report their up edge.
    in().ReleaseAll();
    Frames(1);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::LeftArrow));
    EXPECT_FALSE(Input::GetMouseButtonDown(7));  // out of range reads as false
}

}  // namespace
}  // namespace shimmer
