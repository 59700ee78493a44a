// Layouts: a column with minimum and preferred heights that fits its rows,
// and a table with column widths.
#include <gtest/gtest.h>

#include "platform/ui/ui_system.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_fixture.h"

namespace shimmer {
namespace {

using test::CanvasJson;
using test::RectJson;

// Loads columns and tables from JSON and compares the screen rectangles their children are given.
// Placed refreshes the interface system before reading, so changes made after loading, such as
// showing a row or setting new column widths, are laid out first. Rectangles are x, y, width and
// height with y at the bottom edge, so later rows have smaller y on the 540 by 960 canvas.
class UiLayouts : public test::UiTest {
protected:
    ScreenRect Placed(const std::string& path) {
        UiSystem::Current()->Refresh();
        return Rect(path).screenRect();
    }
};

TEST_F(UiLayouts, AColumnStacksItsActiveRowsByTheirLayoutHeights) {
    Load(CanvasJson(R"({"name": "Col", "components": [)" + RectJson({0, 1}, {0, 1}, {0, 1}, {200, 0}) +
                    R"(, {"type": "UiColumn", "padding": [10, 20, 5, 5], "spacing": 4, "fitHeight": true}],
        "children": [
          {"name": "A", "components": [)" + RectJson({0, 0}, {0, 0}, {0.5f, 0.5f}, {10, 10}) +
                    R"(, {"type": "UiLayoutSize", "minHeight": 30}]},
          {"name": "B", "components": [)" + RectJson({0, 0}, {0, 0}, {0, 0}, {10, 50}) + R"(]},
          {"name": "Hidden", "active": false, "components": [)" + RectJson({0, 0}, {0, 0}, {0, 0}, {10, 500}) + R"(]},
          {"name": "D", "components": [)" + RectJson({0, 0}, {0, 0}, {1, 1}, {10, 10}) +
                    R"(, {"type": "UiLayoutSize", "minHeight": 10, "preferredHeight": 40}]}]})"));
    // Rows span the width less the side margins, whatever their pivots.
    EXPECT_EQ(Placed("Canvas/Col/A"), (ScreenRect{10, 925, 170, 30}));
    // B has no UiLayoutSize and keeps its own height of 50. Its bottom is A's 925 less the gap of
    // 4 less 50, which is 871.
    EXPECT_EQ(Placed("Canvas/Col/B"), (ScreenRect{10, 871, 170, 50}));
    EXPECT_EQ(Placed("Canvas/Col/D"), (ScreenRect{10, 827, 170, 40}));
    // 5 + 30 + 4 + 50 + 4 + 40 + 5 = 138: D counts with its preferred 40, not its minimum of 10,
    // and the inactive row adds neither height nor gap.
    EXPECT_EQ(Placed("Canvas/Col"), (ScreenRect{0, 822, 200, 138})) << "margins, rows and two gaps";
    EXPECT_EQ(MinLayoutHeight(Node("Canvas/Col/A")), 30.0f);
    EXPECT_EQ(MinLayoutHeight(Node("Canvas/Col")), 138.0f);

    Node("Canvas/Col/Hidden").SetActive(true);
    // The row adds its 500 and one more gap of 4 to the 138.
    EXPECT_EQ(Placed("Canvas/Col").height, 642.0f) << "a row shown again takes its room";
}

TEST_F(UiLayouts, ATableFillsRowsLeftToRightByColumnWidth) {
    std::string cells;
    const float heights[] = {20, 30, 10, 10, 40};
    for (int i = 0; i < 5; ++i)
        cells += std::string(i ? ", " : "") + R"({"name": "C)" + std::to_string(i) + R"(", "components": [)" +
                 RectJson({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {1, heights[i]}) + "]}";
    Load(CanvasJson(R"({"name": "Table", "components": [)" + RectJson({0, 1}, {0, 1}, {0, 1}, {300, 300}, {10, -10}) +
                    R"(, {"type": "UiTable", "columnWidths": [100, 50], "spacing": [5, 2]}], "children": [)" + cells +
                    "]}"));
    // Rows as tall as their tallest cell: 30, 10, 40.
    EXPECT_EQ(Placed("Canvas/Table/C0"), (ScreenRect{10, 920, 100, 30}));
    // The second column starts at 10 + 100 + 5 = 115. Cells take the column's width and the row's
    // height, whatever their own size.
    EXPECT_EQ(Placed("Canvas/Table/C1"), (ScreenRect{115, 920, 50, 30}));
    EXPECT_EQ(Placed("Canvas/Table/C2"), (ScreenRect{10, 908, 100, 10}));
    EXPECT_EQ(Placed("Canvas/Table/C3"), (ScreenRect{115, 908, 50, 10}));
    EXPECT_EQ(Placed("Canvas/Table/C4"), (ScreenRect{10, 866, 100, 40}));

    // One column as wide as the canvas less one: a cell per row.
    UiTable& table = Get<UiTable>("Canvas/Table");
    table.SetColumnWidths({Rect("Canvas").rectSize().x - 1});
    // A fixed row height replaces the tallest-cell rule. Each row then steps down 25 + 2 = 27, so
    // C4 in the fifth row sits at 950 - 4 * 27 - 25 = 817.
    table.rowHeight = 25;
    EXPECT_EQ(Placed("Canvas/Table/C1"), (ScreenRect{10, 898, 539, 25}));
    EXPECT_EQ(Placed("Canvas/Table/C4"), (ScreenRect{10, 817, 539, 25}));
}

}  // namespace
}  // namespace shimmer
