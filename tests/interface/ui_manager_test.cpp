// The in-game interface's own texts and progress bar: the win headline, the
// bar's fill and marker, the bar following the part finisher, and the first
// level's finger hint.
#include <gtest/gtest.h>

#include "flow/level_manager.h"
#include "flow/part_finisher.h"
#include "interface/ui_manager.h"
#include "platform/ui/ui_fixture.h"

namespace shimmer {
namespace {

using test::CanvasJson;
using test::RectJson;

// These tests load small canvases, call the interface or raise the event it listens to, and read
// the result back from labels, images and node positions. This first fixture has no level manager
// and serves the progress bar and the texts. The second one adds a level manager and a finger
// hint; there the level has to be set before ShowRopeTut is called, since that call decides
// whether the hint appears.
class UIManagerTest : public test::UiTest {
protected:
    // The authored values are picked so that a change shows. The marker starts at x -200 and y 7,
    // so a lost y would be noticed, and the win title carries a text other than the one the code
    // writes.
    UIManagerTest() {
        Load(R"({"name": "Canvas", "components": [{"type": "UiRect"}, {"type": "UiCanvas"}, {"type": "UIManager",
              "_LevelCompletePanel": "@/Canvas/Win", "_LevelNumberText": "@/Canvas/Number:UiLabel",
              "_LevelCompleteText": "@/Canvas/Win/Title:UiLabel", "_LevelProgressImg": "@/Canvas/Bar:UiImage",
              "_LevelProgressIndicator": "@/Canvas/Bar/Marker:UiRect",
              "_ProgressIndicatorExtent": {"min": -200, "max": 200},
              "_CurrentLevelInProgress": "@/Canvas/Bar/Level:UiLabel"}],
            "children": [
              {"name": "Number", "components": [{"type": "UiRect"}, {"type": "UiLabel", "text": "?"}]},
              {"name": "Bar", "components": [{"type": "UiRect"}, {"type": "UiImage", "fillAmount": 0}], "children": [
                {"name": "Marker", "components": [)" + RectJson({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 30}, {-200, 7}) + R"(]},
                {"name": "Level", "components": [{"type": "UiRect"}, {"type": "UiLabel"}]}]},
              {"name": "Win", "active": false, "children": [
                {"name": "Title", "components": [{"type": "UiRect"}, {"type": "UiLabel", "text": "WELL DONE"}]}]}]})");
    }
    UIManager& ui() { return Get<UIManager>("Canvas"); }
    float fill() { return Get<UiImage>("Canvas/Bar").fillAmount; }
    Vector2 marker() { return Rect("Canvas/Bar/Marker").anchoredPosition; }
};

TEST_F(UIManagerTest, TheBarTakesTheProgressAndTheMarkerStaysInsideItsExtent) {
    struct Case {
        float progress, fill, markerX;
    };
    // Progress runs along the extent from -200 to 200, so 0.25 lands at -200 + 0.25 × 400 = -100.
    // At 1.4 the same sum gives 360 and the marker is held at 200; at -0.5 it gives -400 and is
    // held at -200. The fill is not limited and keeps 1.4 and -0.5.
    const Case cases[] = {{0.25f, 0.25f, -100}, {1.4f, 1.4f, 200}, {-0.5f, -0.5f, -200}, {1, 1, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        ui().UpdateLevelProgress(c.progress);
        RunFor(0.05);
        EXPECT_FLOAT_EQ(fill(), c.fill) << "the fill is given the progress as it is";
        EXPECT_FLOAT_EQ(marker().x, c.markerX);
        EXPECT_EQ(marker().y, 7.0f) << "only x moves";
    }
}

TEST_F(UIManagerTest, TheBarFollowsThePartFinisherWhileEnabled) {
    // The event belongs to the class rather than to one finisher, so it can be raised here with no
    // finisher in the scene.
    PartFinisher::OnProgress.Raise(0.5f);
    RunFor(0.05);
    EXPECT_FLOAT_EQ(fill(), 0.5f);
    EXPECT_FLOAT_EQ(marker().x, 0.0f);
    // Once disabled, the interface must stop listening to the shared event. The later 0.75
    // therefore leaves the fill at 0.5.
    ui().SetEnabled(false);
    PartFinisher::OnProgress.Raise(0.75f);
    RunFor(0.05);
    EXPECT_FLOAT_EQ(fill(), 0.5f);
}

TEST_F(UIManagerTest, TextsShowTheLevelAndTheWinHeadlineWhateverWasAuthored) {
    ui().SetValues();
    EXPECT_EQ(Get<UiLabel>("Canvas/Number").text, "1") << "no level manager: the first level, and an error line";
    EXPECT_EQ(Get<UiLabel>("Canvas/Bar/Level").text, "1");
    // The win panel starts inactive and its title reads WELL DONE. Completion has to both switch
    // the panel on and replace that text.
    ui().OnLevelCompleted();
    EXPECT_EQ(Get<UiLabel>("Canvas/Win/Title").text, "YOU WIN!");
    EXPECT_TRUE(Node("Canvas/Win").activeSelf());
}

// A canvas with the finger hint, and a level manager whose level each test sets.
class FingerHintTest : public test::UiTest {
protected:
    // Loads the canvas, puts the wanted level in place and asks for the hint last. With
    // authoredActive the hint is already visible in the scene, which lets a test check that a
    // level without a hint hides it rather than merely not showing it.
    void LoadAtLevel(int level, bool authoredActive = false) {
        Load(R"({"name": "Levels", "components": [{"type": "LevelManager"}]}, )" +
             CanvasJson(R"({"name": "Hint", "active": )" + std::string(authoredActive ? "true" : "false") +
                            R"(, "children": [{"name": "Finger", "components": [)" +
                            RectJson({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {40, 110}, {30, 128}) +
                            R"(, {"type": "UiImage", "catchesPointer": false}]}]},
                   {"name": "Win", "active": false}, {"name": "Fail", "active": false})",
                        R"(}, {"type": "UIManager", "_LevelCompletePanel": "@/Canvas/Win",
                   "_LevelFailPanel": "@/Canvas/Fail", "_TutorialHint": "@/Canvas/Hint",
                   "_TutorialFinger": "@/Canvas/Hint/Finger:UiRect", "_TutorialDrag": {"min": -100, "max": 100},
                   "_TutorialDragTime": 0.5)"));
        Frames(1);  // the level manager's start reads the saved level; the test's level replaces it
        LevelManager::Instance->_ExternalLevel = level;
        ui().ShowRopeTut();
    }
    UIManager& ui() { return Get<UIManager>("Canvas"); }
    bool shown() { return Node("Canvas/Hint").activeSelf(); }
    float fingerX() { return Rect("Canvas/Hint/Finger").anchoredPosition.x; }
};

TEST_F(FingerHintTest, OnLevelOneTheFingerDragsToAndFroUntilTheFirstTouch) {
    LoadAtLevel(1);
    ASSERT_TRUE(shown());
    EXPECT_FLOAT_EQ(fingerX(), -100) << "the drag starts at its left end";
    EXPECT_EQ(Rect("Canvas/Hint/Finger").anchoredPosition.y, 128.0f) << "only x moves";
    // One drag across takes the authored 0.5 s, so a full round trip takes 1 s. The tolerance of 1
    // unit allows for a frame that does not land exactly on the turning point.
    RunFor(0.5);
    EXPECT_NEAR(fingerX(), 100, 1.0);
    RunFor(0.5);
    EXPECT_NEAR(fingerX(), -100, 1.0) << "and back, over and over";
    RunFor(0.25);
    // A quarter of a second is half of one crossing. The wide bounds only ask that the finger is
    // clearly between its ends, which leaves the easing of the drag open.
    const float midway = fingerX();
    EXPECT_GT(midway, -90);
    EXPECT_LT(midway, 90);

    // The first touch, wherever it lands, hides it for good and stops the finger.
    Down(Vector2(5, 5));
    EXPECT_FALSE(shown());
    EXPECT_FALSE(ui().tutorialShown);
    // The position is taken after the touch and compared exactly 0.3 s later. A drag still running
    // on the hidden finger would have moved it by then.
    const float stopped = fingerX();
    Up(Vector2(5, 5));
    RunFor(0.3);
    EXPECT_EQ(fingerX(), stopped);
    ui().ShowRopeTut();
    EXPECT_FALSE(shown()) << "a later call on the same level is too late to show it again";
}

// On a desktop the mouse is the finger: its first press hides the hint as a touch does.
TEST_F(FingerHintTest, TheFirstMousePressHidesItOnADesktop) {
    struct Case {
        const char* what;
        int button;
        bool hides;
    };
    const Case cases[] = {{"left button", 0, true}, {"right button", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scene is loaded again for each button, so neither row inherits a hint that an
        // earlier press has already used up.
        LoadAtLevel(1);
        ASSERT_TRUE(shown());
        InputSystem::Current()->InjectMousePosition({5, 5});
        InputSystem::Current()->InjectMouseButton(c.button, true);
        Frames(1);
        EXPECT_EQ(shown(), !c.hides);
        EXPECT_EQ(ui().tutorialShown, !c.hides);
        // The button is released and given a frame so that the next row starts with nothing held;
        // otherwise its press might not count as a new one.
        InputSystem::Current()->InjectMouseButton(c.button, false);
        Frames(1);
    }
}

TEST_F(FingerHintTest, LaterLevelsAndLevelEndsKeepItHidden) {
    struct Case {
        const char* what;
        int level;
        bool authoredActive;
        // The method that ends the level, or null when the level number alone must keep the hint
        // hidden.
        void (UIManager::*end)();
    };
    const Case cases[] = {
        {"level 2", 2, false, nullptr},
        {"level 2, authored active", 2, true, nullptr},
        {"level 0", 0, false, nullptr},
        {"level 1, then completed", 1, false, &UIManager::OnLevelCompleted},
        {"level 1, then failed", 1, false, &UIManager::OnLevelFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadAtLevel(c.level, c.authoredActive);
        if (c.end) {
            // In the rows with an ending the hint has to be visible first. Without this check, a
            // hint that never appeared would pass as one hidden by the ending.
            EXPECT_TRUE(shown());
            (ui().*c.end)();
        }
        // Two frames pass before the check, so a hint brought back by a later update would be
        // caught too.
        Frames(2);
        EXPECT_FALSE(shown());
        EXPECT_FALSE(ui().tutorialShown);
    }
}

}  // namespace
}  // namespace shimmer
