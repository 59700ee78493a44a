// The bot's screen rectangle of a part: clipped to the view, never off the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "app/autoplay.h"

namespace shimmer {
namespace {

// The corners of a box spanning x0..x1, y0..y1 on the screen at depths z0 and z1.
std::vector<Vector3> Box(float x0, float y0, float x1, float y1, float z0 = 5, float z1 = 6) {
    std::vector<Vector3> c;
    for (int i = 0; i < 8; ++i) c.emplace_back((i & 1) ? x1 : x0, (i & 2) ? y1 : y0, (i & 4) ? z1 : z0);
    return c;
}

TEST(ClipToView, KeepsARectangleInsideTheView) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Vector4 view(0, 0, 540, 960);
    struct Case {
        const char* what;
        std::vector<Vector3> corners;
        std::optional<ScreenBox> expected;
    };
    const Case cases[] = {
        {"inside", Box(100, 200, 300, 400), ScreenBox{100, 200, 300, 400}},
        {"over the right and top edges", Box(400, 800, 700, 1200), ScreenBox{400, 800, 540, 960}},
        {"larger than the screen", Box(-1e30f, -1e30f, 1e30f, 1e30f), ScreenBox{0, 0, 540, 960}},
        {"infinitely large", Box(-inf, -inf, inf, inf), ScreenBox{0, 0, 540, 960}},
        {"beside the screen", Box(600, 200, 900, 400), std::nullopt},
        {"below the screen", Box(100, -400, 300, -1), std::nullopt},
        {"a line", Box(100, 200, 100, 400), std::nullopt},
        {"behind the camera", Box(100, 200, 300, 400, -6, -5), std::nullopt},
        {"reaching behind the camera", Box(600, 200, 900, 400, -1, 5), ScreenBox{0, 0, 540, 960}},
        {"not a number", Box(100, 200, nan, 400), std::nullopt},
        {"no corners", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<ScreenBox> r = ClipToView(c.corners, view);
        ASSERT_EQ(r.has_value(), c.expected.has_value());
        if (!r) continue;
        EXPECT_FLOAT_EQ(r->x0, c.expected->x0);
        EXPECT_FLOAT_EQ(r->y0, c.expected->y0);
        EXPECT_FLOAT_EQ(r->x1, c.expected->x1);
        EXPECT_FLOAT_EQ(r->y1, c.expected->y1);
    }
}

}  // namespace
}  // namespace shimmer
