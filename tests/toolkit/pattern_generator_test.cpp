// PatternGenerator: acts on a request while the scene is edited, never in play;
// the builders each pattern runs, the container, the template's measurement,
// the triangle outline, the counts' bounds and what the edit run writes back.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/asset_store.h"
#include "platform/core/scene_file.h"
#include "support/engine_fixture.h"
#include "support/shimmer_process.h"
#include "toolkit/pattern_generator.h"

namespace shimmer {
namespace {

// A scene with a generator on "Tool" (at (1, 0, 2)) and three templates: a box with
// its collider on the root, one with it only on an active grandchild (the inactive
// child's bigger one does not count), and one with no collider at all.
class PatternGeneratorTest : public test::EngineTest {
protected:
    PatternGeneratorTest() {
        assets_.Write("templates/box.json", R"({"format": "shimmer/1", "nodes": [{"name": "Box", "scale": [2, 1, 1],
            "components": [{"type": "BoxCollider", "size": [1, 2, 3]}]}]})");
        assets_.Write("templates/nested.json", R"({"format": "shimmer/1", "nodes": [{"name": "Nested", "children": [
            {"name": "Off", "active": false, "components": [{"type": "BoxCollider", "size": [9, 9, 9]}]},
            {"name": "On", "children": [{"name": "Deep", "components": [{"type": "SphereCollider", "radius": 0.25}]}]}]}]})");
        assets_.Write("templates/bare.json", R"({"format": "shimmer/1", "nodes": [{"name": "Bare"}]})");
        assets_.Write("scenes/Pattern.json", R"({"format": "shimmer/1", "nodes": [
            {"name": "Tool", "position": [1, 0, 2], "components": [{"type": "PatternGenerator"}]}]})");
        Open(RunMode::Edit);
    }
    void Open(RunMode mode) {
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        desc.mode = mode;
        Remake(desc);
        ASSERT_TRUE(engine().LoadSceneNow("Pattern"));
        gen = engine().activeScene().Find("Tool")->GetComponent<PatternGenerator>();
    }
    SceneNode& Template(const std::string& name) { return engine().assets().Template("templates/" + name + ".json"); }
    // One request with `pattern` and `prefab`, acted on in the next frame.
    void Request(Pattern pattern, const std::string& prefab) {
        gen->_Pattern = pattern;
        gen->_ObjPrefab = prefab.empty() ? nullptr : &Template(prefab);
        gen->_CreatePattern = true;
        Frames(1);
    }
    SceneNode& tool() { return gen->node(); }

    test::TempDir assets_;
    PatternGenerator* gen = nullptr;
};

TEST_F(PatternGeneratorTest, PlayLeavesTheRequestAndTheSceneAlone) {
    Open(RunMode::Play);
    gen->_ObjPrefab = &Template("box");
    gen->_NumberOfFloors = 0;
    gen->_CreatePattern = true;
    Frames(3);
    EXPECT_TRUE(gen->_CreatePattern) << "not acted on in play";
    EXPECT_EQ(gen->_NumberOfFloors, 0);
    EXPECT_FALSE(gen->_Parent);
    EXPECT_EQ(tool().ChildCount(), 0u);
    EXPECT_EQ(gen->_PrefabWidth, 0);

    // The same request while editing is acted on at the first frame.
    Open(RunMode::Edit);
    gen->_ObjPrefab = &Template("box");
    gen->_NumberOfFloors = 0;
    gen->_CreatePattern = true;
    Frames(1);
    EXPECT_FALSE(gen->_CreatePattern);
    EXPECT_EQ(gen->_NumberOfFloors, 1);
    EXPECT_TRUE(gen->_Parent);
}

TEST_F(PatternGeneratorTest, EachPatternRunsItsBuildersAndRaisesNoFloorsToOne) {
    auto mesh = std::make_shared<Mesh>();
    mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    gen->_MeshToGenerateFrom = {mesh, "meshes/tri.json"};
    gen->_RowSize = 4;
    gen->_BaseCountForCup = 5;
    struct Case {
        Pattern pattern;
        int warnings;       // with a template without a collider: one per builder run
        int64_t positions;  // the last builder's: floors x rows, or the shrinking rows of the cup
        bool logsVertices;
    } cases[] = {
        {Pattern::Rectangle, 1, 4, false},
        {Pattern::Mesh, 1, 4, true},              // then the rectangle builder
        {Pattern::Triangle, 1, 12, false},        // four a side
        {Pattern::CupPattern, 2, 4, false},       // the cup builder, then the rectangle builder
        {Pattern::TriangleFill, 1, 15, false},    // 5 + 4 + 3 + 2 + 1
    };
    for (const Case& c : cases) {
        const std::string what = EnumNames<Pattern>::entries[static_cast<int>(c.pattern)].second;
        log.Clear();
        gen->_NumberOfFloors = 0;
        gen->_PrefabLength = 7;
        gen->_PrefabWidth = 8;
        gen->_PrefabHeight = 9;
        Request(c.pattern, "bare");
        EXPECT_FALSE(gen->_CreatePattern) << what;
        EXPECT_EQ(gen->_NumberOfFloors, 1) << what;
        int warnings = 0;
        for (const auto& line : log.lines())
            if (line.level == LogLevel::Warning) {
                EXPECT_EQ(line.text, "No Collider on prefab!") << what;
                ++warnings;
            }
        EXPECT_EQ(warnings, c.warnings) << what;
        EXPECT_EQ(gen->_PrefabLength, 7) << what << ": measurements left as they were";
        EXPECT_EQ(gen->_PrefabWidth, 8) << what;
        EXPECT_EQ(gen->_PrefabHeight, 9) << what;
        EXPECT_EQ(gen->layoutPositions(), c.positions) << what;
        EXPECT_EQ(log.Contains(LogLevel::Info, "3"), c.logsVertices) << what << ": the mesh's vertex count";

        // Without a template nothing is built, but the request and the floors are handled.
        log.Clear();
        gen->_NumberOfFloors = 0;
        Request(c.pattern, "");
        EXPECT_FALSE(gen->_CreatePattern) << what;
        EXPECT_EQ(gen->_NumberOfFloors, 1) << what;
        EXPECT_EQ(gen->layoutPositions(), 0) << what;
        EXPECT_EQ(log.Count(LogLevel::Warning), 0) << what;
    }
    // Every request found the container made by the first.
    EXPECT_EQ(tool().ChildCount(), 1u);
}

TEST_F(PatternGeneratorTest, TheContainerIsMadeOnceAndTheTemplateMeasuredByItsCollider) {
    Request(Pattern::Rectangle, "box");
    ASSERT_TRUE(gen->_Parent);
    SceneNode* container = gen->_Parent.Get();
    EXPECT_EQ(container->parent(), &tool());
    Request(Pattern::Triangle, "box");
    EXPECT_EQ(gen->_Parent.Get(), container) << "the second request reuses it";
    EXPECT_EQ(tool().ChildCount(), 1u);
    // The box's world box: (1, 2, 3) scaled by (2, 1, 1).
    EXPECT_FLOAT_EQ(gen->_PrefabWidth, 2);
    EXPECT_FLOAT_EQ(gen->_PrefabHeight, 2);
    EXPECT_FLOAT_EQ(gen->_PrefabLength, 3);

    Request(Pattern::Rectangle, "nested");
    EXPECT_FLOAT_EQ(gen->_PrefabWidth, 0.5f) << "the active grandchild's sphere, not the inactive child's box";
    EXPECT_FLOAT_EQ(gen->_PrefabHeight, 0.5f);
    EXPECT_FLOAT_EQ(gen->_PrefabLength, 0.5f);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);

    // A container the designer removed is made again.
    Destroy(*container);
    Frames(1);
    Request(Pattern::Rectangle, "box");
    EXPECT_TRUE(gen->_Parent);
    EXPECT_EQ(tool().ChildCount(), 1u);
}

TEST_F(PatternGeneratorTest, LayoutCountsFollowFloorsRowsAndTheCupsBase) {
    struct Case {
        Pattern pattern;
        int floors, rows, base;
        int64_t positions;
    } cases[] = {
        {Pattern::Rectangle, 3, 4, 0, 12},
        {Pattern::Rectangle, 2, 0, 0, 0},
        {Pattern::Rectangle, -2, 5, 0, 0},  // fewer than one floor: no floor at all
        {Pattern::TriangleFill, 1, 0, 1, 1},
        {Pattern::TriangleFill, 1, 0, 4, 10},
        {Pattern::TriangleFill, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        gen->_NumberOfFloors = c.floors;
        gen->_RowSize = c.rows;
        gen->_BaseCountForCup = c.base;
        Request(c.pattern, "box");
        EXPECT_EQ(gen->layoutPositions(), c.positions) << c.floors << " floors, " << c.rows << " rows, base " << c.base;
        EXPECT_EQ(gen->_NumberOfFloors, c.floors);
    }
    EXPECT_EQ(Template("box").ChildCount(), 0u);
    EXPECT_EQ(gen->_Parent->ChildCount(), 0u) << "nothing is placed";
}

TEST_F(PatternGeneratorTest, TriangleOutlineWalksTheSidesFromTheCornerAhead) {
    // Defaults: size 1, four a side, around (1, 0, 2).
    const std::vector<Vector3> points = gen->TriangleOutline();
    ASSERT_EQ(points.size(), 12u);
    const Vector3 a(1, 0, 3), b(0.5f, 0, 2), c(1.5f, 0, 2);
    const float l = glm::distance(a, b) / 4;
    const Vector3 d1 = glm::normalize(b - a), d2 = glm::normalize(c - b), d3 = glm::normalize(a - c);
    for (int i = 0; i < 4; ++i) {
        const float t = l * static_cast<float>(i);
        const Vector3 expected[] = {a + t * d1, b + t * d2, c + t * d3};
        for (int k = 0; k < 3; ++k) {
            const Vector3& p = points[static_cast<size_t>(3 * i + k)];
            EXPECT_NEAR(p.x, expected[k].x, 1e-5f) << "point " << 3 * i + k;
            EXPECT_EQ(p.y, 0) << "at height 0";
            EXPECT_NEAR(p.z, expected[k].z, 1e-5f) << "point " << 3 * i + k;
        }
    }

    struct Case {
        float perSide;
        size_t points;
    } cases[] = {{2.5f, 9}, {1, 3}, {0, 0}, {-3, 0}};
    for (const Case& k : cases) {
        gen->_CharCountPerSide = k.perSide;
        EXPECT_EQ(gen->TriangleOutline().size(), k.points) << k.perSide << " a side";
    }
    // A size of 0 puts every point on the generator.
    gen->_CharCountPerSide = 2;
    gen->_TriangleSize = 0;
    for (const Vector3& p : gen->TriangleOutline()) EXPECT_EQ(p, Vector3(1, 0, 2));
}

TEST_F(PatternGeneratorTest, CountsPastTheirBoundsDoNotLoad) {
    const char* fields[] = {"_RowSize", "_NumberOfFloors", "_BaseCountForCup", "_ColoumnSize", "_CharCountPerSide"};
    for (const char* field : fields) {
        const std::string scene = std::string("Big") + field;  // files are read once: one each
        assets_.Write("scenes/" + scene + ".json", std::string(R"({"format": "shimmer/1", "nodes": [{"name": "Tool",
            "components": [{"type": "PatternGenerator", ")") + field + R"(": 1001}]}]})");
        log.Clear();
        EXPECT_FALSE(engine().LoadSceneNow(scene)) << field;
        ASSERT_EQ(log.Count(LogLevel::Error), 1) << field;
        EXPECT_TRUE(log.Contains(LogLevel::Error, std::string("/nodes/0/components/0/") + field)) << field;
        EXPECT_TRUE(log.Contains(LogLevel::Error, "from 0 to 1000")) << log.lines().back().text;
    }
}

TEST_F(PatternGeneratorTest, WhatTheRequestMadeIsWrittenBackAndLoadsAgain) {
    gen->_RowSize = 3;
    Request(Pattern::Rectangle, "box");
    const std::string text = SceneFileText(engine().activeScene(), &engine().assets());
    const auto scene = nlohmann::ordered_json::parse(text);
    const auto& tool = scene["nodes"][0];
    const auto& written = tool["components"][0];
    EXPECT_FALSE(written.contains("_CreatePattern")) << "the request is written cleared";
    EXPECT_EQ(written["_Parent"], "@/Tool/Pattern");
    EXPECT_EQ(written["_ObjPrefab"], "templates/box.json");
    EXPECT_EQ(written["_PrefabWidth"], 2);
    EXPECT_EQ(written["_PrefabLength"], 3);
    ASSERT_EQ(tool["children"].size(), 1u);
    EXPECT_EQ(tool["children"][0]["name"], "Pattern");
    std::string error;
    EXPECT_TRUE(TextLoads(text, "scenes/Pattern.json", engine().assets(), false, error)) << error;
}

// The designer's path: an edit run with the request set on the command line.
TEST_F(PatternGeneratorTest, EditRunWritesTheLayoutBack) {
    const std::string common = " --assets " + assets_.path().string() + " --save-dir " + saveDir().string();
    const test::ProcessResult r = test::RunShimmerProcess(
        "--edit Pattern --set 'Tool:PatternGenerator._ObjPrefab=\"templates/nested.json\"'"
        " --set Tool:PatternGenerator._CreatePattern=true" + common);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto scene = nlohmann::json::parse(std::ifstream(assets_.path() / "scenes/Pattern.json"));
    const auto& tool = scene["nodes"][0];
    EXPECT_EQ(tool["components"][0]["_Parent"], "@/Tool/Pattern") << scene.dump(2);
    EXPECT_EQ(tool["components"][0]["_PrefabHeight"], 0.5);
    EXPECT_EQ(tool["children"][0]["name"], "Pattern");

    // A second run finds its container in the file and makes no other.
    const test::ProcessResult again =
        test::RunShimmerProcess("--edit Pattern --set Tool:PatternGenerator._CreatePattern=true" + common);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    const auto after = nlohmann::json::parse(std::ifstream(assets_.path() / "scenes/Pattern.json"));
    EXPECT_EQ(after["nodes"][0]["children"].size(), 1u);
}

}  // namespace
}  // namespace shimmer
