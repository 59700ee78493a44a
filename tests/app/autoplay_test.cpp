// The bot's screen rectangle of a part: clipped to the view, never off the screen; and its
// lines, one per level and one per part, whatever the names hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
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

// Names read from scene files may hold line breaks and control characters: the
// level's line and each part's line stay one line each, the names escaped.
TEST(Autoplay, DescribesEachLevelAndPartOnOneLine) {
    struct Case {
        std::string levelName, partName;
        std::string levelShown, partShown;
    };
    const Case cases[] = {
        {"Flower", "Petal", "Flower", "Petal"},
        {"Two\nlines", "cr\rlf", "Two\\nlines", "cr\\rlf"},
        {"esc\x1b[31mred", std::string("nul\0byte", 8), "esc\\x1b[31mred", "nul\\0byte"},
        {"tab\tkept", "del\x7f", "tab\tkept", "del\\x7f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levelShown + " / " + c.partShown);
        AutoplayLevel level;
        level.level = 4;
        level.name = c.levelName;
        level.parts = 2;
        level.glitter = 30;
        level.frames = 500;
        level.partStages = {{c.partName, 10, 20, 12}, {"Stem", 5, 6, 18}};
        EXPECT_EQ(Autoplay::Describe(level),
                  "level 4 \"" + c.levelShown + "\": 2 parts, 30 glitter particles, 500 frames\n"
                  "  part 1 \"" + c.partShown + "\": glue 10 frames, glitter 20 frames, 12 particles\n"
                  "  part 2 \"Stem\": glue 5 frames, glitter 6 frames, 18 particles");
    }
}

}  // namespace
}  // namespace shimmer
