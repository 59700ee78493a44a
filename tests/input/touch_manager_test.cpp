// The touch dispatcher: the phase table, the mouse path, subscriptions.
#include <gtest/gtest.h>

#include "input/touch_manager.h"
#include "platform/input/input.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Injects touches and mouse input, runs the engine one frame at a time and compares the events a
// TouchManager raised with the expected text lines, in order. The fixture adds the dispatcher to a
// node and binds a Listener to its five events, so a test reads as pairs of an injection and the
// lines it leads to. The events are static and shared by all dispatchers, so what is subscribed
// outlives a single engine and has to be cleared after each test. A derived fixture runs the same
// setup on the desktop platform, where the mouse stands in for a finger.
struct Listener {
    std::vector<std::string> got;
    void Down(Vector3 p) { got.push_back("down " + Pos(p)); }
    void Up(Vector3 p) { got.push_back("up " + Pos(p)); }
    void Drag(Vector3 p) { got.push_back("drag " + Pos(p)); }
    void Still(Vector3 p) { got.push_back("still " + Pos(p)); }
    void Any(Vector3 p) { got.push_back("touch " + Pos(p)); }
    static std::string Pos(Vector3 p) {
        // Coordinates are cut to whole numbers, and a z other than 0 adds " z!", so each expected
        // line without that mark also checks that z was zero.
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)) +
               (p.z == 0 ? "" : " z!");
    }
};

class TouchDispatch : public test::EngineTest {
protected:
    // The platform is passed on when the engine is made, because it decides whether the mouse is
    // read: Android here, Desktop in MouseDispatch.
    explicit TouchDispatch(DevicePlatform platform = DevicePlatform::Android) : EngineTest(1.0 / 60, platform) {
        engine().CreateNode("touch")->AddComponent<TouchManager>();
        TouchManager::OnTouchDown.Subscribe(TouchManager::TouchEvent::Bind<&Listener::Down>(&l));
        TouchManager::OnTouchUp.Subscribe(TouchManager::TouchEvent::Bind<&Listener::Up>(&l));
        TouchManager::OnTouchDrag.Subscribe(TouchManager::TouchEvent::Bind<&Listener::Drag>(&l));
        TouchManager::OnTouchStationary.Subscribe(TouchManager::TouchEvent::Bind<&Listener::Still>(&l));
        TouchManager::OnTouch.Subscribe(TouchManager::TouchEvent::Bind<&Listener::Any>(&l));
        Frames(1);  // the dispatcher starts
    }
    ~TouchDispatch() override {
        // The events are static while the listener dies with the fixture; without Clear() a later
        // test would raise into a destroyed object.
        for (auto* e : {&TouchManager::OnTouchDown, &TouchManager::OnTouchUp, &TouchManager::OnTouchDrag,
                        &TouchManager::OnTouchStationary, &TouchManager::OnTouch})
            e->Clear();
    }
    InputSystem& input() { return *InputSystem::Current(); }
    std::vector<std::string> Frame() {
        // Clearing first means the result holds the lines of this one frame, not those left from
        // earlier frames.
        l.got.clear();
        Frames(1);
        return l.got;
    }
    Listener l;
};

using Lines = std::vector<std::string>;

TEST_F(TouchDispatch, PhasesOfTheFirstTouch) {
    EXPECT_EQ(Frame(), Lines{}) << "no touch, no event";
    input().InjectTouch(1, TouchPhase::Began, {10, 20});
    EXPECT_EQ(Frame(), (Lines{"down 10,20", "touch 10,20"}));
    EXPECT_EQ(Frame(), (Lines{"still 10,20", "touch 10,20"})) << "a resting finger never drags";
    input().InjectTouch(1, TouchPhase::Moved, {15, 25});
    EXPECT_EQ(Frame(), (Lines{"drag 15,25", "touch 15,25"}));
    input().InjectTouch(1, TouchPhase::Ended, {15, 25});
    EXPECT_EQ(Frame(), (Lines{"up 15,25"})) << "no OnTouch in the frame a touch ends";
    input().InjectTouch(2, TouchPhase::Began, {1, 1});
    Frame();
    input().InjectTouch(2, TouchPhase::Cancelled, {1, 1});
    EXPECT_EQ(Frame(), (Lines{"up 1,1", "touch 1,1"})) << "a cancelled touch raises both";
}

TEST_F(TouchDispatch, OnlyTheFirstListedFingerCounts) {
    input().InjectTouch(1, TouchPhase::Began, {10, 10});
    Frame();
    input().InjectTouch(2, TouchPhase::Began, {50, 50});
    EXPECT_EQ(Frame(), (Lines{"still 10,10", "touch 10,10"}));
    input().InjectTouch(1, TouchPhase::Ended, {10, 10});
    input().InjectTouch(2, TouchPhase::Moved, {60, 60});
    // Finger 1 is still listed first in the frame it ends, so the move of finger 2, injected
    // before the same frame, raises nothing. One frame later finger 2 is first and is already at
    // rest at 60,60.
    EXPECT_EQ(Frame(), (Lines{"up 10,10"}));
    EXPECT_EQ(Frame(), (Lines{"still 60,60", "touch 60,60"})) << "the other finger, with no new down";
}

TEST_F(TouchDispatch, DevicesIgnoreTheMouse) {
    input().InjectMousePosition({5, 5});
    input().InjectMouseButton(0, true);
    EXPECT_EQ(Frame(), Lines{});
}

TEST_F(TouchDispatch, SubscriptionsAddedTwiceRaiseTwiceAndChangesWaitForTheNextRaise) {
    struct SelfRemover {
        int calls = 0;
        void Hit(Vector3) {
            ++calls;
            TouchManager::OnTouchDown.Unsubscribe(TouchManager::TouchEvent::Bind<&SelfRemover::Hit>(this));
        }
    } r;
    // Hit() builds its own binding from the same object and method, and Unsubscribe must treat it
    // as equal to this one.
    const auto e = TouchManager::TouchEvent::Bind<&SelfRemover::Hit>(&r);
    TouchManager::OnTouchDown.Subscribe(e);
    TouchManager::OnTouchDown.Subscribe(e);
    // The list holds the fixture's listener and the same binding twice. Both entries are called
    // although the first call already unsubscribes; after the second call none is left, so the
    // next raise keeps calls at 2 and Count() ends at 1.
    TouchManager::OnTouchDown.Raise({0, 0, 0});
    EXPECT_EQ(r.calls, 2) << "the raise walks the list as it was when it began";
    TouchManager::OnTouchDown.Raise({0, 0, 0});
    EXPECT_EQ(r.calls, 2);
    TouchManager::OnTouchDown.Unsubscribe(e);  // not in the list: nothing changes
    EXPECT_EQ(TouchManager::OnTouchDown.Count(), 1u);
}

TEST_F(TouchDispatch, TwoDispatchersRaiseEverythingTwice) {
    engine().CreateNode("second")->AddComponent<TouchManager>();
    Frames(1);
    input().InjectTouch(1, TouchPhase::Began, {3, 4});
    // The first dispatcher raises its whole frame, down and touch, before the second one begins,
    // so the lines come in pairs and not as two downs followed by two touches.
    EXPECT_EQ(Frame(), (Lines{"down 3,4", "touch 3,4", "down 3,4", "touch 3,4"}));
    EXPECT_NE(TouchManager::Instance(), nullptr);
}

class MouseDispatch : public TouchDispatch {
protected:
    MouseDispatch() : TouchDispatch(DevicePlatform::Desktop) {}
};

TEST_F(MouseDispatch, TheMouseDragsEveryFrameWhileHeld) {
    input().InjectMousePosition({7, 8});
    input().InjectMouseButton(0, true);
    EXPECT_EQ(Frame(), (Lines{"down 7,8", "touch 7,8"}));
    EXPECT_EQ(Frame(), (Lines{"drag 7,8", "touch 7,8"})) << "held without moving still drags";
    input().InjectMouseButton(0, false);
    EXPECT_EQ(Frame(), (Lines{"up 7,8"}));
    EXPECT_EQ(Frame(), Lines{});
}

}  // namespace
}  // namespace shimmer
