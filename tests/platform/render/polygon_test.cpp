// Outlines: cleaning, simplicity and ear clipping.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/render/polygon.h"

namespace shimmer {
namespace {

// Even-odd point-in-polygon test, independent of the code under test.
bool Inside(const std::vector<Vector2>& poly, Vector2 p) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Vector2 a = poly[i], b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

float TriArea(const std::vector<Vector2>& pts, const std::vector<uint32_t>& t, size_t i) {
    return SignedArea({pts[t[i]], pts[t[i + 1]], pts[t[i + 2]]});
}

// A comb: three teeth hanging from a bar, deep notches between them (very concave).
const std::vector<Vector2> kComb = {{0, 0}, {1, 0}, {1, 3}, {2, 3}, {2, 0}, {3, 0}, {3, 3},
                                    {4, 3}, {4, 0}, {5, 0}, {5, 4}, {0, 4}};
// An arrow head with a notch that crosses the centroid, and a spiral-like hook.
const std::vector<Vector2> kArrow = {{0, 0}, {2, 1}, {4, 0}, {2, 4}};
const std::vector<Vector2> kHook = {{0, 0}, {6, 0}, {6, 6}, {1, 6}, {1, 2}, {4, 2}, {4, 4},
                                    {3, 4}, {3, 3}, {2, 3}, {2, 5}, {5, 5}, {5, 1}, {0, 1}};

TEST(Polygon, EarClippingCoversConcaveOutlinesExactly) {
    for (const auto* outline : {&kComb, &kArrow, &kHook}) {
        for (bool reversed : {false, true}) {
            std::vector<Vector2> pts = *outline;
            if (reversed) std::reverse(pts.begin(), pts.end());
            std::vector<uint32_t> tris;
            ASSERT_TRUE(TriangulateOutline(pts, tris));
            ASSERT_EQ(tris.size(), 3 * (pts.size() - 2));
            float sum = 0;
            for (size_t i = 0; i < tris.size(); i += 3) {
                const float a = TriArea(pts, tris, i);
                EXPECT_GT(a, 0) << "every triangle counter-clockwise and not flat";
                sum += a;
                // No triangle may reach into a notch: its centre lies inside the outline.
                const Vector2 c = (pts[tris[i]] + pts[tris[i + 1]] + pts[tris[i + 2]]) / 3.0f;
                EXPECT_TRUE(Inside(pts, c)) << "triangle " << i / 3 << " centre " << c.x << "," << c.y;
            }
            EXPECT_NEAR(sum, std::abs(SignedArea(pts)), 1e-4);
        }
    }
}

TEST(Polygon, FlatCornersKeepTheSurfaceWhole) {
    // A square with an extra corner in the middle of one side: it must be used,
    // or the face would not meet the wall built on that side.
    const std::vector<Vector2> pts = {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}};
    std::vector<uint32_t> tris;
    ASSERT_TRUE(TriangulateOutline(pts, tris));
    ASSERT_EQ(tris.size(), 9u);
    EXPECT_NE(std::find(tris.begin(), tris.end(), 1u), tris.end());
    float sum = 0;
    for (size_t i = 0; i < tris.size(); i += 3) sum += TriArea(pts, tris, i);
    EXPECT_NEAR(sum, 4, 1e-5);
}

TEST(Polygon, RefusesWhatIsNotASimpleOutline) {
    std::vector<uint32_t> tris;
    EXPECT_FALSE(TriangulateOutline({{0, 0}, {2, 2}, {2, 0}, {0, 2}}, tris)) << "a bow tie crosses itself";
    EXPECT_FALSE(TriangulateOutline({{0, 0}, {1, 0}}, tris));
    EXPECT_FALSE(TriangulateOutline({{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, tris)) << "a corner on another edge";
    EXPECT_TRUE(tris.empty());
    EXPECT_FALSE(IsSimpleOutline({{0, 0}, {2, 0}, {1, 0}, {1, 1}})) << "an edge folding back on its neighbour";
    EXPECT_TRUE(IsSimpleOutline(kHook));
}

TEST(Polygon, CleaningDropsRepeatsClosingCopiesAndPointsOnALine) {
    const std::vector<Vector2> raw = {{0, 0}, {0, 0}, {1, 0}, {2, 0}, {2, 2}, {1, 2}, {0, 2}, {0, 0}};
    const std::vector<Vector2> clean = CleanOutline(raw);
    EXPECT_EQ(clean, (std::vector<Vector2>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
    EXPECT_FLOAT_EQ(SignedArea(clean), 4);
    // A spike (a point on the line but beyond its neighbour) is kept, for the simplicity test to refuse.
    const std::vector<Vector2> spike = CleanOutline({{0, 0}, {2, 0}, {3, 0}, {1, 0}, {1, 1}});
    EXPECT_EQ(spike, (std::vector<Vector2>{{0, 0}, {3, 0}, {1, 0}, {1, 1}}));
    EXPECT_FALSE(IsSimpleOutline(spike));
}

}  // namespace
}  // namespace shimmer
