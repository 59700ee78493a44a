// Mesh files: reading, the values filled in, and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "platform/render/mesh.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

std::shared_ptr<Mesh> Load(const test::TempDir& dir, const std::string& text, std::string& error) {
    const auto file = dir.path() / "m.json";
    std::ofstream(file) << text;
    return Mesh::LoadAsset(file, error);
}

TEST(Mesh, FileGivesPositionsUvsRangesAndComputedNormalsAndBounds) {
    test::TempDir dir;
    std::string error;
    auto m = Load(dir, R"({"positions": [[0, 0, 0], [2, 0, 0], [0, 1, 0], [2, 1, 0]],
                            "uvs": [[0, 0], [1, 0], [0, 1], [1, 1]],
                            "indices": [0, 2, 1, 1, 2, 3],
                            "ranges": [{"name": "front", "first": 0, "count": 2}]})",
                  error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->triangleCount(), 2);
    EXPECT_EQ(m->bounds.center, Vector3(1, 0.5f, 0));
    EXPECT_EQ(m->bounds.size(), Vector3(2, 1, 0));
    ASSERT_EQ(m->normals.size(), 4u);
    EXPECT_EQ(m->normals[0], Vector3(0, 0, -1)) << "wound clockwise as seen from -z, so it faces -z";
    ASSERT_NE(m->FindRange("front"), nullptr);
    EXPECT_EQ(m->FindRange("front")->count, 2);
    EXPECT_EQ(m->UvAt(1, {0, 0, 1}), Vector2(1, 1));
    EXPECT_EQ(m->UvAt(5, {1, 0, 0}), Vector2(0, 0)) << "no such triangle";
}

TEST(Mesh, BadFilesSayWhatIsWrong) {
    test::TempDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {R"({"positions": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "indices": [0, 1, 3]})", "index 2 (3)"},
        {R"({"positions": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "indices": [0, 1]})", "multiple of 3"},
        {R"({"indices": [0, 1, 2]})", "\"positions\" is missing"},
        {R"({"positions": [[0, 0]], "indices": []})", "/positions/0"},
        {R"({"positions": [[0, 0, 0]], "uvs": [[0, 0], [1, 1]], "indices": []})", "2 uvs for 1 positions"},
        {R"({"positions": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "indices": [0, 1, 2],
             "ranges": [{"name": "front", "first": 0, "count": 2}]})", "range \"front\""},
        // Past the end once added up, though each fits an int.
        {R"({"positions": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "indices": [0, 1, 2],
             "ranges": [{"name": "front", "first": 2147483647, "count": 1}]})", "range \"front\""},
        // Would wrap to triangle 0.
        {R"({"positions": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "indices": [0, 1, 2],
             "ranges": [{"name": "front", "first": 4294967296, "count": 1}]})", "/ranges/0"},
        {R"({"positions": [[0, 1e300, 0]], "indices": []})", "/positions/0: expected numbers"},
        {R"({"positions": [)", "m.json"},
    };
    for (const auto& [text, needle] : cases) {
        std::string error;
        EXPECT_EQ(Load(dir, text, error), nullptr) << text;
        EXPECT_NE(error.find(needle), std::string::npos) << error;
    }
}

// The coverage mask finds each row's run of covered texels from where the edges
// cross the row: it must mark exactly the texels whose centres the plain inclusive
// edge test puts inside, at every size, for either winding, for slivers, for edges
// all but level or upright (where the crossing is worked out least exactly), and
// for the fan of thin triangles a round part is made of.
TEST(Mesh, UvCoverageMarksTheTexelsWhoseCentresLieInside) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uv(-0.1f, 1.1f);
    for (const int size : {1, 3, 4, 5, 7, 16, 33, 128}) {
        Mesh mesh;
        const auto add = [&](Vector2 v) {
            mesh.positions.push_back(Vector3(0.0f));
            mesh.uvs.push_back(v);
            mesh.indices.push_back(static_cast<uint32_t>(mesh.indices.size()));
        };
        for (int t = 0; t < 40 * 3; ++t) add({uv(rng), uv(rng)});
        const float s = static_cast<float>(size);
        // A sliver along a texel row's centres, and one whose edge passes through centres.
        for (const Vector2 v : {Vector2(0.0f, 0.5f / s), Vector2(1.0f, 0.5f / s), Vector2(1.0f, 0.6f / s),
                                Vector2(0.5f / s, 0.0f), Vector2(0.5f / s, 1.0f), Vector2(1.0f, 1.0f)})
            add(v);
        // Edges a hair off level and off upright, through texel centres.
        for (const Vector2 v : {Vector2(0.05f, 2.5f / s), Vector2(0.95f, 2.5f / s + 1e-6f), Vector2(0.5f, 0.9f),
                                Vector2(2.5f / s, 0.05f), Vector2(2.5f / s - 1e-6f, 0.95f), Vector2(0.9f, 0.5f)})
            add(v);
        // Two triangles whose worked-out crossing lands one texel too far at size 128
        // (found by search), at either end of a row: the test itself puts the run right.
        for (const Vector2 v : {Vector2(35.5f, 7.5f), Vector2(86.25f, 73.25f), Vector2(65.25f, 95.25f),
                                Vector2(41.75f, 123.25f), Vector2(97.25f, 5.0f), Vector2(109.25f, 103.25f)})
            add(v / 128.0f);
        // A disc of 48 thin triangles around a centre that is not on the texel grid.
        const Vector2 centre(0.47f, 0.53f);
        for (int k = 0; k < 48; ++k) {
            const float a0 = 6.2831853f * static_cast<float>(k) / 48, a1 = 6.2831853f * static_cast<float>(k + 1) / 48;
            add(centre);
            add(centre + 0.4f * Vector2(std::cos(a0), std::sin(a0)));
            add(centre + 0.4f * Vector2(std::cos(a1), std::sin(a1)));
        }
        // Each triangle on its own (so that no other covers up a texel too many or too
        // few), then all of them together: the texels of any one.
        std::vector<uint8_t> any(static_cast<size_t>(size * size), 0);
        for (int t = 0; t < mesh.triangleCount(); ++t) {
            const std::vector<uint8_t> mask = RasterizeUvCoverage(mesh, {"one", t, 1}, size, size);
            ASSERT_EQ(mask.size(), static_cast<size_t>(size * size));
            Vector2 a = mesh.uvs[3 * t] * s, b = mesh.uvs[3 * t + 1] * s, c = mesh.uvs[3 * t + 2] * s;
            float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            if (area < 0) std::swap(b, c), area = -area;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const float px = x + 0.5f, py = y + 0.5f, eps = -1e-4f * area;
                    const auto edge = [&](Vector2 p, Vector2 q) { return (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x); };
                    const bool want = area != 0 && edge(a, b) >= eps && edge(b, c) >= eps && edge(c, a) >= eps;
                    const size_t i = static_cast<size_t>(y * size + x);
                    ASSERT_EQ(mask[i], want ? 1 : 0) << "size " << size << ", triangle " << t << ", texel " << x << ", " << y;
                    any[i] |= mask[i];
                }
        }
        EXPECT_EQ(RasterizeUvCoverage(mesh, {"all", 0, mesh.triangleCount()}, size, size), any) << "size " << size;
    }
}

}  // namespace
}  // namespace shimmer
