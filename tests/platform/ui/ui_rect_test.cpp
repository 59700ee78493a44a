// Interface rectangles: anchors, pivots and sizes to world corners, nesting
// and scale, and the canvas's scale at several screen sizes.
#include <gtest/gtest.h>

#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_fixture.h"

namespace shimmer {
namespace {

using test::CanvasJson;
using test::RectJson;

// A rectangle's settings and the two opposite corners expected from them. Nothing here is rotated,
// so the other two corners follow from these.
struct CornerCase {
    const char* what;
    Vector2 aMin, aMax, pivot, size, pos;
    Vector2 bottomLeft, topRight;
};

class UiRects : public test::UiTest {};

// The size is added to the span between the anchors, and the pivot is the point that gets
// positioned. Stretched with margins: 540 - 40 = 500 wide and 960 - 60 = 900 tall about (270,
// 480), giving 20..520 by 30..930. Top right: the pivot lands at (540 - 10, 960 - 20) = (530,
// 940), and the rectangle reaches 100 left and 50 down from there, to (430, 890).
TEST_F(UiRects, AnchorsAndPivotsGiveTheWorldCorners) {
    // The canvas at its reference size: one unit is one pixel, the screen is 540 x 960.
    const CornerCase cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}, {220, 455}, {320, 505}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {100, 50}, {10, 20}, {10, 20}, {110, 70}},
        {"top-right corner, pivot at its own top right", {1, 1}, {1, 1}, {1, 1}, {100, 50}, {-10, -20}, {430, 890},
         {530, 940}},
        {"pivot at the bottom centre", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {80, 40}, {0, 100}, {230, 100}, {310, 140}},
        {"stretched both ways with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -60}, {0, 0}, {20, 30}, {520, 930}},
        {"stretched across the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, 100}, {0, -10}, {0, 850}, {540, 950}},
        {"left half", {0, 0}, {0.5f, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {270, 960}},
    };
    for (const CornerCase& c : cases) {
        SCOPED_TRACE(c.what);
        Load(CanvasJson(R"({"name": "R", "components": [)" + RectJson(c.aMin, c.aMax, c.pivot, c.size, c.pos) + "]}"));
        const auto corners = Rect("Canvas/R").GetWorldCorners();
        const Vector2 tl(c.bottomLeft.x, c.topRight.y), br(c.topRight.x, c.bottomLeft.y);
        // The order is part of what is tested: clockwise from the bottom left, so bottom left, top
        // left, top right, bottom right.
        const Vector2 expected[4] = {c.bottomLeft, tl, c.topRight, br};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(corners[i].x, expected[i].x, 1e-3f) << "corner " << i;
            EXPECT_NEAR(corners[i].y, expected[i].y, 1e-3f) << "corner " << i;
            EXPECT_EQ(corners[i].z, 0.0f);
        }
    }
}

// Box covers 100..300 both ways. Corner hangs its centre on Box's top right at (300, 300), so it
// starts at 290. Fill takes Box's 200 x 200, and a scale of 2 about its lower left pivot makes it
// 400 x 400 from the same corner.
TEST_F(UiRects, NestedRectanglesAndScalesCompose) {
    Load(CanvasJson(R"({"name": "Box", "components": [)" + RectJson({0, 0}, {0, 0}, {0, 0}, {200, 200}, {100, 100}) +
                    R"(], "children": [
        {"name": "Corner", "components": [)" + RectJson({1, 1}, {1, 1}, {0.5f, 0.5f}, {20, 20}) + R"(]},
        {"name": "Fill", "scale": [2, 2, 1], "components": [)" + RectJson({0, 0}, {1, 1}, {0, 0}, {0, 0}) + R"(]}]})"));
    EXPECT_EQ(Rect("Canvas/Box/Corner").screenRect(), (ScreenRect{290, 290, 20, 20}))
        << "the child's anchors are fractions of its parent's rectangle";
    EXPECT_EQ(Rect("Canvas/Box/Fill").screenRect(), (ScreenRect{100, 100, 400, 400}))
        << "a node's scale scales its rectangle about its pivot";

    // Moving the parent moves the child at the next query, without a frame in between.
    Rect("Canvas/Box").anchoredPosition = {0, 0};
    // Box now covers 0..200, so Corner is centred on (200, 200) and spans 190..210; x = 211 below
    // is just past its right edge.
    EXPECT_EQ(Rect("Canvas/Box/Corner").screenRect(), (ScreenRect{190, 190, 20, 20}));
    EXPECT_TRUE(Rect("Canvas/Box/Corner").Contains({200, 200}));
    EXPECT_FALSE(Rect("Canvas/Box/Corner").Contains({211, 200}));
}

TEST_F(UiRects, TheCanvasScalesFromItsReferenceResolution) {
    struct Case {
        int width, height;
        // 0 scales by the screen's width, 1 by its height, and values between blend the two.
        float match;
        float scale;
        ScreenRect topRightBadge;  // 100 x 50 units hanging from the top-right corner
    };
    // The reference is 540 x 960. At 1080 x 960 the width ratio is 2 and the height ratio 1, so a
    // match of 0.5 gives sqrt(2 * 1) = 1.4142, and the badge's 100 units become 141.42 pixels.
    const Case cases[] = {
        {540, 960, 0, 1.0f, {440, 910, 100, 50}},
        {1080, 1920, 0, 2.0f, {880, 1820, 200, 100}},
        {270, 480, 0, 0.5f, {220, 455, 50, 25}},
        // A wider screen: by width it doubles, by height it stays, half-way is the geometric mean.
        {1080, 960, 0, 2.0f, {880, 860, 200, 100}},
        {1080, 960, 1, 1.0f, {980, 910, 100, 50}},
        {1080, 960, 0.5f, 1.41421356f, {1080 - 141.421356f, 960 - 70.710678f, 141.421356f, 70.710678f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " match " + std::to_string(c.match));
        engine().SetScreenSize(c.width, c.height);
        Load(CanvasJson(R"({"name": "Badge", "components": [)" + RectJson({1, 1}, {1, 1}, {1, 1}, {100, 50}) + "]}",
                        R"(, "match": )" + std::to_string(c.match)));
        EXPECT_NEAR(Get<UiCanvas>("Canvas").scaleFactor(), c.scale, 1e-5f);
        const ScreenRect r = Rect("Canvas/Badge").screenRect();
        // The canvas's size is in its own units, so it shrinks as the scale grows: 1080 x 960 at
        // scale 2 is a canvas of 540 x 480.
        const Vector2 canvasSize = Rect("Canvas").rectSize();
        EXPECT_NEAR(canvasSize.x * c.scale, static_cast<float>(c.width), 1e-2f) << "the canvas fills the screen";
        EXPECT_NEAR(canvasSize.y * c.scale, static_cast<float>(c.height), 1e-2f);
        EXPECT_NEAR(r.x, c.topRightBadge.x, 1e-2f);
        EXPECT_NEAR(r.y, c.topRightBadge.y, 1e-2f);
        EXPECT_NEAR(r.width, c.topRightBadge.width, 1e-2f);
        EXPECT_NEAR(r.height, c.topRightBadge.height, 1e-2f);
    }
}

// No frame is run and nothing is loaded again after the resize. At scale 2 the 80-unit bar is 160
// pixels tall and starts at 1920 - 160 = 1760.
TEST_F(UiRects, AResizedScreenReplacesTheCanvasAtTheNextQuery) {
    Load(CanvasJson(R"({"name": "Bar", "components": [)" + RectJson({0, 1}, {1, 1}, {0.5f, 1}, {0, 80}) + "]}"));
    EXPECT_EQ(Rect("Canvas/Bar").screenRect(), (ScreenRect{0, 880, 540, 80}));
    engine().SetScreenSize(1080, 1920);
    EXPECT_EQ(Rect("Canvas/Bar").screenRect(), (ScreenRect{0, 1760, 1080, 160}));
}

}  // namespace
}  // namespace shimmer
