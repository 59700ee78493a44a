// The rows of an ordinary scroll list fade out once far out of view, the
// helper has each row check itself on every scroll, and the table fits the
// canvas's width.
#include "meta/scroll_view_item.h"

#include <gtest/gtest.h>

#include "meta/table_layout_helper.h"
#include "platform/ui/ui_fixture.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_scroll.h"

namespace shimmer {
namespace {

using test::CanvasJson;
using test::RectJson;

// A 540 x 960 screen-space canvas; each row is 540 x 100 with its bottom-left
// corner at (x, y) and a layout height of 150, a fading row with a group of its own.
std::string Row(const std::string& name, float y, bool active = true, float x = 0) {
    return R"({"name": ")" + name + R"(", "active": )" + (active ? "true" : "false") + R"(, "components": [)" +
           RectJson({0, 0}, {0, 0}, {0, 0}, {540, 100}, {x, y}) +
           R"(, {"type": "UiLayoutSize", "minHeight": 150}, {"type": "UiGroup", "alpha": 0.5},
              {"type": "ScrollViewItem"}]})";
}

class ScrollViewItemTest : public test::UiTest {
protected:
    ScrollViewItem& Item(const std::string& name) { return Get<ScrollViewItem>("Canvas/View/Content/" + name); }
    float Alpha(const std::string& name) { return Get<UiGroup>("Canvas/View/Content/" + name).alpha; }
};

TEST_F(ScrollViewItemTest, ARowFadesOnlyOnceItsTopIsMoreThanARowAboveTheScreenOrBelowIt) {
    struct Case {
        const char* name;
        float bottom;
        float left;
        float alpha;
        bool inside;
        int corners;
    } cases[] = {
        {"InView", 400, 0, 1, true, 2},             // the right-hand corners are at x = 540, off screen
        {"TopEdgeAtScreenTop", 860, 0, 1, true, 1},  // top at 960 is off; the bottom-left is on
        {"JustAbove", 960, 0, 1, false, 0},          // top at 1060: within a layout height above the screen
        {"StillWithin", 1005, 0, 1, false, 0},       // top at 1105
        {"FarAbove", 1010, 0, 0, false, 0},          // top at 1110: not below 960 + 150
        {"Below", -150, 0, 0, false, 0},             // top at -50
        {"TopAtZero", -100, 0, 1, true, 1},          // the top-left corner at (0, 0) is on screen
        {"TopJustBelowZero", -100.5f, 0, 0, false, 0},
        {"BesideTheScreen", 400, -600, 1, false, 0},  // no corner on screen, the top at a height on it
    };
    std::string rows;
    for (const Case& c : cases) rows += std::string(rows.empty() ? "" : ", ") + Row(c.name, c.bottom, true, c.left);
    Load(CanvasJson(R"({"name": "View", "components": [)" + RectJson({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}) +
                    R"(, {"type": "ScrollViewPerformanceHelper", "_Content": "@/Canvas/View/Content"}],
        "children": [{"name": "Content", "components": [)" + RectJson({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}) +
                    "]," + R"("children": [)" + rows + "]}]}"));
    Frames(1);
    for (const Case& c : cases) {
        ScrollViewItem& item = Item(c.name);
        EXPECT_FLOAT_EQ(item._Height, 150.0f) << c.name;
        item.CheckPosition(0.25f, 99.0f);
        EXPECT_EQ(Alpha(c.name), c.alpha) << c.name;
        EXPECT_EQ(item.isInside, c.inside) << c.name;
        EXPECT_EQ(item.visibleCorners, c.corners) << c.name;
        EXPECT_EQ(item.IsVisibleFrom(*item.rectTrans, nullptr), c.corners > 0) << c.name;
        EXPECT_FALSE(item.IsFullyVisibleFrom(*item.rectTrans, nullptr)) << c.name;
    }
    EXPECT_EQ(Item("InView")._SelfIndex, 1);
    EXPECT_EQ(Item("Below")._SelfIndex, 6);
}

TEST_F(ScrollViewItemTest, TheHelperChecksItsRowsOnEveryScrollAndAnInactiveRowKeepsItsOpacity) {
    Load(CanvasJson(R"({"name": "View", "components": [)" + RectJson({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}) +
                    R"(, {"type": "UiScroller", "content": "@/Canvas/View/Content:UiRect", "normalizedPosition": 0.75,
          "onValueChanged": [{"target": "@/Canvas/View:ScrollViewPerformanceHelper", "method": "OnListScrolled",
                              "args": [[0, 0]]}]},
        {"type": "ScrollViewPerformanceHelper", "_Content": "@/Canvas/View/Content", "_ScrollRect": "@/Canvas/View:UiScroller",
         "_ScrollItems": ["@/Canvas/View/Content/Far:ScrollViewItem", "@/Canvas/View/Content/Near:ScrollViewItem",
                          "@/Canvas/View/Content/Off:ScrollViewItem"]}],
        "children": [{"name": "Content", "components": [)" + RectJson({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}) +
                    "]," + R"("children": [)" + Row("Far", 3000) + ", " + Row("Near", 100) + ", " +
                    Row("Off", 3000, false) + ", " + Row("Unlisted", 3000) + "]}]}"));
    Frames(1);
    auto& helper = Get<ScrollViewPerformanceHelper>("Canvas/View");
    helper.OnListScrolled({0, 0});
    EXPECT_FLOAT_EQ(helper._NormalizedPos, 0.25f);
    EXPECT_FLOAT_EQ(helper._StepVal, 0.25f) << "one over the content's four children";
    EXPECT_EQ(Alpha("Far"), 0.0f);
    EXPECT_EQ(Alpha("Near"), 1.0f);
    EXPECT_EQ(Alpha("Unlisted"), 0.5f) << "a row not in the list is left alone";
    Node("Canvas/View/Content/Off").SetActive(true);
    EXPECT_EQ(Alpha("Off"), 0.5f) << "it was inactive when checked";
    // A scroll runs the check through the scroll view's list.
    Get<UiGroup>("Canvas/View/Content/Far").alpha = 0.5f;
    Get<UiScroller>("Canvas/View").SetNormalizedPosition(0.5f);
    Frames(2);
    EXPECT_EQ(Alpha("Far"), 0.0f);
    EXPECT_EQ(Alpha("Off"), 0.0f);
}

TEST_F(ScrollViewItemTest, TheTableTakesOneColumnOfTheCanvasWidthLessOne) {
    Load(CanvasJson(R"({"name": "Table", "components": [{"type": "UiRect"}, {"type": "UiTable", "columnWidths": [10, 20]},
        {"type": "TableLayoutHelper", "_Canvas": "@/Canvas:UiRect", "_TableLayout": "@/Canvas/Table:UiTable"}]})"));
    Frames(1);
    EXPECT_EQ(Get<UiTable>("Canvas/Table").columnWidths, std::vector<float>{539.0f});
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Width : 540"));
}

}  // namespace
}  // namespace shimmer
