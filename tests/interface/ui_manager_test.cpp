// The in-game interface's own texts and progress bar: the win headline, the
// bar's fill and marker, and the bar following the part finisher.
#include <gtest/gtest.h>

#include "flow/part_finisher.h"
#include "interface/ui_manager.h"
#include "platform/ui/ui_fixture.h"

namespace shimmer {
namespace {

using test::CanvasJson;
using test::RectJson;

class UIManagerTest : public test::UiTest {
protected:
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
    PartFinisher::OnProgress.Raise(0.5f);
    RunFor(0.05);
    EXPECT_FLOAT_EQ(fill(), 0.5f);
    EXPECT_FLOAT_EQ(marker().x, 0.0f);
    ui().SetEnabled(false);
    PartFinisher::OnProgress.Raise(0.75f);
    RunFor(0.05);
    EXPECT_FLOAT_EQ(fill(), 0.5f);
}

TEST_F(UIManagerTest, TextsShowTheLevelAndTheWinHeadlineWhateverWasAuthored) {
    ui().SetValues();
    EXPECT_EQ(Get<UiLabel>("Canvas/Number").text, "1") << "no level manager: the first level, and an error line";
    EXPECT_EQ(Get<UiLabel>("Canvas/Bar/Level").text, "1");
    ui().OnLevelCompleted();
    EXPECT_EQ(Get<UiLabel>("Canvas/Win/Title").text, "YOU WIN!");
    EXPECT_TRUE(Node("Canvas/Win").activeSelf());
}

}  // namespace
}  // namespace shimmer
