// Mesh files: reading, the values filled in, and the errors.
#include <gtest/gtest.h>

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
        {R"({"positions": [)", "m.json"},
    };
    for (const auto& [text, needle] : cases) {
        std::string error;
        EXPECT_EQ(Load(dir, text, error), nullptr) << text;
        EXPECT_NE(error.find(needle), std::string::npos) << error;
    }
}

// The coverage mask tests four texels at a time: it must mark exactly the texels
// whose centres the plain inclusive edge test puts inside, at every row width
// (lanes and the texels left over), for either winding and for slivers.
TEST(Mesh, UvCoverageMarksTheTexelsWhoseCentresLieInside) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uv(-0.1f, 1.1f);
    for (const int size : {1, 3, 4, 5, 7, 16, 33}) {
        Mesh mesh;
        for (int t = 0; t < 40; ++t)
            for (int k = 0; k < 3; ++k) {
                mesh.positions.push_back(Vector3(0.0f));
                mesh.uvs.push_back({uv(rng), uv(rng)});
                mesh.indices.push_back(static_cast<uint32_t>(mesh.indices.size()));
            }
        // A sliver along a texel row's centres, and one whose edge passes through centres.
        for (const Vector2 v : {Vector2(0.0f, 0.5f / size), Vector2(1.0f, 0.5f / size), Vector2(1.0f, 0.6f / size),
                                Vector2(0.5f / size, 0.0f), Vector2(0.5f / size, 1.0f), Vector2(1.0f, 1.0f)}) {
            mesh.positions.push_back(Vector3(0.0f));
            mesh.uvs.push_back(v);
            mesh.indices.push_back(static_cast<uint32_t>(mesh.indices.size()));
        }
        const std::vector<uint8_t> mask = RasterizeUvCoverage(mesh, {"all", 0, mesh.triangleCount()}, size, size);
        ASSERT_EQ(mask.size(), static_cast<size_t>(size * size));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                bool want = false;
                for (int t = 0; t < mesh.triangleCount() && !want; ++t) {
                    Vector2 a = mesh.uvs[3 * t] * float(size), b = mesh.uvs[3 * t + 1] * float(size),
                            c = mesh.uvs[3 * t + 2] * float(size);
                    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
                    if (area == 0) continue;
                    if (area < 0) std::swap(b, c), area = -area;
                    const float px = x + 0.5f, py = y + 0.5f, eps = -1e-4f * area;
                    const auto edge = [&](Vector2 p, Vector2 q) { return (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x); };
                    want = edge(a, b) >= eps && edge(b, c) >= eps && edge(c, a) >= eps;
                }
                ASSERT_EQ(mask[static_cast<size_t>(y * size + x)], want ? 1 : 0) << "size " << size << ", texel " << x << ", " << y;
            }
    }
}

}  // namespace
}  // namespace shimmer
