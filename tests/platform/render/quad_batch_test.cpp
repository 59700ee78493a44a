// The 2D pass's batch: runs by texture and clip, and the shapes of fills.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/quad_batch.h"

namespace shimmer {
namespace {

// Area covered by the batch's quads (each drawn as triangles 0-1-2 and 0-2-3).
float Area(const QuadBatch& b) {
    const auto tri = [](Vector2 a, Vector2 c, Vector2 d) {
        return std::abs((c.x - a.x) * (d.y - a.y) - (d.x - a.x) * (c.y - a.y)) * 0.5f;
    };
    float area = 0;
    const auto& v = b.vertices();
    for (size_t q = 0; q + 3 < v.size(); q += 4) {
        area += tri(v[q].position, v[q + 1].position, v[q + 2].position);
        area += tri(v[q].position, v[q + 2].position, v[q + 3].position);
    }
    return area;
}

TEST(QuadBatch, RunsSplitOnTextureAndClipOnly) {
    Texture a(4, 4, TextureFormat::RGBA8), b(4, 4, TextureFormat::Alpha8);
    const TextureView va = a.View(), vb = b.View();
    QuadBatch batch;
    const ScreenRect r{0, 0, 10, 10};
    batch.AddRect(r, Color::White());
    batch.AddRect(r, Color(1, 0, 0, 1));
    batch.AddRect(r, Color::White(), &va);
    batch.AddRect(r, Color::White(), &va);
    batch.AddRect(r, Color::White(), &vb);
    batch.PushClip({0, 0, 5, 5});
    batch.AddRect(r, Color::White(), &vb);
    batch.PushClip({2, 2, 10, 10});
    batch.AddRect(r, Color::White(), &vb);
    batch.PopClip();
    batch.PopClip();
    batch.AddRect(r, Color::Clear());  // invisible: not drawn at all
    ASSERT_EQ(batch.quadCount(), 7);
    const auto& runs = batch.runs();
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].texture.id, 0u);
    EXPECT_EQ(runs[0].quadCount, 2);
    EXPECT_EQ(runs[1].texture.id, va.id);
    EXPECT_EQ(runs[1].quadCount, 2);
    EXPECT_EQ(runs[2].texture.id, vb.id);
    EXPECT_FALSE(runs[2].clipped);
    EXPECT_TRUE(runs[3].clipped);
    EXPECT_EQ(runs[4].clip, (ScreenRect{2, 2, 3, 3}));  // nested clips intersect
    EXPECT_EQ(runs[4].firstQuad, 6);
    // Colours are packed r first.
    EXPECT_EQ(batch.vertices()[4].color, 0xff0000ffu);

    batch.Clear();
    EXPECT_EQ(batch.quadCount(), 0);
    EXPECT_TRUE(batch.runs().empty());
}

TEST(QuadBatch, LinearFillsCoverTheirShareFromTheOrigin) {
    const ScreenRect r{10, 20, 100, 50};
    struct Case {
        FillMethod method;
        FillOrigin origin;
        ScreenRect want;
        Vector2 uvMin, uvMax;
    };
    const Case cases[] = {
        {FillMethod::Horizontal, FillOrigin::Left, {10, 20, 25, 50}, {0, 0}, {0.25f, 1}},
        {FillMethod::Horizontal, FillOrigin::Right, {85, 20, 25, 50}, {0.75f, 0}, {1, 1}},
        {FillMethod::Vertical, FillOrigin::Bottom, {10, 20, 100, 12.5f}, {0, 0}, {1, 0.25f}},
        {FillMethod::Vertical, FillOrigin::Top, {10, 57.5f, 100, 12.5f}, {0, 0.75f}, {1, 1}},
    };
    for (const Case& c : cases) {
        QuadBatch b;
        b.AddFilledRect(r, Color::White(), nullptr, c.method, 0.25f, c.origin);
        ASSERT_EQ(b.quadCount(), 1);
        const auto& v = b.vertices();
        SCOPED_TRACE(testing::Message() << "case " << &c - cases);
        EXPECT_FLOAT_EQ(v[0].position.x, c.want.x);
        EXPECT_FLOAT_EQ(v[0].position.y, c.want.y);
        EXPECT_FLOAT_EQ(v[2].position.x, c.want.x + c.want.width);
        EXPECT_FLOAT_EQ(v[2].position.y, c.want.y + c.want.height);
        EXPECT_FLOAT_EQ(v[0].uv.x, c.uvMin.x);
        EXPECT_FLOAT_EQ(v[0].uv.y, c.uvMin.y);
        EXPECT_FLOAT_EQ(v[2].uv.x, c.uvMax.x);
        EXPECT_FLOAT_EQ(v[2].uv.y, c.uvMax.y);
    }
    QuadBatch none;
    none.AddFilledRect(r, Color::White(), nullptr, FillMethod::Horizontal, 0, FillOrigin::Left);
    EXPECT_EQ(none.quadCount(), 0);
}

TEST(QuadBatch, RadialFillSweepsItsShareOfTheArea) {
    const ScreenRect r{0, 0, 80, 40};
    for (FillOrigin origin : {FillOrigin::Bottom, FillOrigin::Right, FillOrigin::Top, FillOrigin::Left}) {
        for (bool clockwise : {true, false}) {
            // The area swept by a ray from the centre is not linear in the angle on a
            // rectangle, but a half turn from an edge's middle always covers half.
            QuadBatch half;
            half.AddFilledRect(r, Color::White(), nullptr, FillMethod::Radial360, 0.5f, origin, clockwise);
            EXPECT_NEAR(Area(half), 1600.0f, 0.5f) << static_cast<int>(origin) << clockwise;
            QuadBatch most;
            most.AddFilledRect(r, Color::White(), nullptr, FillMethod::Radial360, 0.999f, origin, clockwise);
            EXPECT_NEAR(Area(most), 3200.0f, 8.0f);
        }
    }
    // A quarter turn clockwise from the bottom of a square ends at the left edge:
    // it covers the bottom-left quarter only.
    QuadBatch quarter;
    quarter.AddFilledRect({0, 0, 40, 40}, Color::White(), nullptr, FillMethod::Radial360, 0.25f, FillOrigin::Bottom, true);
    EXPECT_NEAR(Area(quarter), 400.0f, 0.5f);
    for (const QuadVertex& v : quarter.vertices()) {
        EXPECT_LE(v.position.x, 20.001f);
        EXPECT_LE(v.position.y, 20.001f);
    }
}

}  // namespace
}  // namespace shimmer
