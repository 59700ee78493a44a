// Mesh files: reading, the values filled in, and the errors.
#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace
}  // namespace shimmer
