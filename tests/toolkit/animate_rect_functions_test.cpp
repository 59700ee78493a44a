// AnimateRectFunctions: a rectangle's anchored position tweened by stored calls,
// as a panel's enable list slides it in.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_rect.h"
#include "support/engine_fixture.h"
#include "toolkit/animate_rect_functions.h"

namespace shimmer {
namespace {

// A canvas with a panel that slides up from below the screen when it is enabled,
// as the Game scene's panels do. Frames of a quarter second.
class AnimateRectTest : public test::EngineTest {
protected:
    AnimateRectTest() : test::EngineTest(0.25) {
        // The two scenes differ only in the last argument of the stored call: false in Panels,
        // true in RealTimePanels.
        for (bool real : {false, true})
            assets.Write(real ? "scenes/RealTimePanels.json" : "scenes/Panels.json", R"({"format": "shimmer/1", "nodes": [
            {"name": "Anim", "components": [{"type": "AnimateRectFunctions"}]},
            {"name": "Canvas", "components": [{"type": "UiRect"}, {"type": "UiCanvas"}], "children": [
              {"name": "Panel", "active": false, "components": [
                {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
                {"type": "ExecuteFunctionsOnEnable", "functionsToRun": {"events": [
                  {"ev": {"target": "@/Anim:AnimateRectFunctions", "method": "AnimateAnchoredPosition",
                          "args": ["@/Canvas/Panel:UiRect", [0, -1000], [0, 0], 1, "Linear", )" +
                                         std::string(real ? "true" : "false") + R"(]}}]}}]}]}]})");
        EngineDesc desc;
        desc.assetsDir = assets.path();
        desc.fixedFrameTime = 0.25;
        // The engine is made again because its description has to name the folder written above;
        // the new description has to carry the frame time as well.
        Remake(desc);
    }
    // Fills the pointers from the scene just loaded. They belong to that scene, so a test that
    // loads another one has to come through here again. A failed ASSERT leaves only this helper,
    // not the test.
    void Load(const char* scene = "Panels") {
        ASSERT_TRUE(engine().LoadSceneNow(scene));
        panel = engine().activeScene().Find("Canvas/Panel");
        ASSERT_TRUE(panel);
        rect = RectOf(*panel);
        anim = engine().activeScene().FindAll<AnimateRectFunctions>().front();
    }
    float Y() const { return rect->anchoredPosition.y; }

    test::TempDir assets;
    SceneNode* panel = nullptr;
    UiRect* rect = nullptr;
    AnimateRectFunctions* anim = nullptr;
};

TEST_F(AnimateRectTest, EnablingThePanelSlidesItInFromItsStartAndItStopsInPlace) {
    Load();
    panel->SetActive(true);
    EXPECT_FLOAT_EQ(Y(), -1000) << "off screen from the moment it shows";
    // 1000 units in 1 s is 250 for each quarter-second frame, so the fourth frame arrives; the
    // last two zeros check that it stays there.
    const float expected[] = {-750, -500, -250, 0, 0, 0};
    for (float y : expected) {
        Frames(1);
        EXPECT_FLOAT_EQ(Y(), y);
    }
    EXPECT_EQ(Tween::PlayingCount(), 0) << "nothing keeps running once it is in place";
    // Shown again: it slides in again, from the start.
    panel->SetActive(false);
    // Each activation runs the enable list afresh, so the position jumps from 0 back to -1000, and
    // two frames bring it to -500.
    panel->SetActive(true);
    EXPECT_FLOAT_EQ(Y(), -1000);
    Frames(2);
    EXPECT_FLOAT_EQ(Y(), -500);
}

TEST_F(AnimateRectTest, ANewAnimationOfTheRectangleReplacesTheRunningOne) {
    Load();
    panel->SetActive(true);
    Frames(2);
    anim->AnimateAnchoredPosition(rect, {0, 0}, {400, 0}, 1, Ease::Linear, false);
    // Four quarter-second frames make up the whole second of the new animation, so x gets all the
    // way to 400.
    Frames(4);
    EXPECT_FLOAT_EQ(rect->anchoredPosition.x, 400);
    EXPECT_FLOAT_EQ(Y(), 0) << "the first slide no longer moves it";
    anim->AnimateAnchoredPosition(rect, {0, 0}, {-8, 3}, 0, Ease::Linear, false);
    EXPECT_EQ(rect->anchoredPosition, Vector2(-8, 3)) << "no time: placed inside the call";
    anim->AnimateAnchoredPosition(rect, {0, 0}, {100, 100}, 1, Ease::Linear, false);
    Frames(1);
    anim->StopAnchoredPosition(rect);
    // The one frame before the stop covered a quarter of the way to 100, hence 25. These three
    // frames would have finished the animation had it still been running.
    Frames(3);
    EXPECT_EQ(rect->anchoredPosition, Vector2(25, 25)) << "stopped where it was";
}

TEST_F(AnimateRectTest, AWhilePausedSlideRunsOnRealTimeOnlyWhenAskedTo) {
    for (bool real : {false, true}) {
        SCOPED_TRACE(real ? "real time" : "game time");
        Load(real ? "RealTimePanels" : "Panels");
        Time::SetTimeScale(0.01f);  // the settings panel pauses the game this way
        panel->SetActive(true);
        // Four frames are 1 s of real time but only 0.01 s of game time, in which the slide covers
        // about 10 of its 1000 units and stands near -990.
        Frames(4);
        if (real) EXPECT_FLOAT_EQ(Y(), 0) << "in place after a second of real time";
        else EXPECT_LT(Y(), -900) << "game time hardly moves while paused";
        // The scale goes back to 1 before the next round loads its scene.
        Time::SetTimeScale(1.0f);
    }
}

TEST_F(AnimateRectTest, ACallWithoutARectangleOrWithNoNumberLeavesThingsAsTheyAre) {
    Load();
    // Neither end of the animations below has this value, so a write by one of them would show.
    rect->anchoredPosition = {5, 6};
    anim->AnimateAnchoredPosition(Ref<UiRect>(), {0, 0}, {1, 1}, 1, Ease::Linear, false);
    anim->AnimateAnchoredPosition(Ref<UiRect>(), {0, 0}, {1, 1}, 1, Ease::Linear, false);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1) << "one warning, not one per call";
    const float nan = std::nanf("");
    anim->AnimateAnchoredPosition(rect, {nan, 0}, {0, 0}, 1, Ease::Linear, false);
    anim->SetAnchoredPosition(rect, {0, nan});
    // Gives a wrongly started animation time to move the rectangle. A NaN that had been written
    // would fail the comparison, since it equals nothing.
    Frames(2);
    EXPECT_EQ(rect->anchoredPosition, Vector2(5, 6));
}

}  // namespace
}  // namespace shimmer
