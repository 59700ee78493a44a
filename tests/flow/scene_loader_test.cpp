// The loading screen: the shipped Loading scene against a slow load (a large
// generated scene), a name that names no scene, and the real hand-over to Game,
// whose art parts the loading thread builds as a load at once does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "app/component_registry.h"

#include "flow/level_manager.h"
#include "flow/scene_loader.h"
#include "interface/number_text.h"
#include "platform/core/engine.h"
#include "platform/core/scene_load.h"
#include "platform/core/serialize.h"
#include "platform/render/art_part.h"
#include "platform/ui/ui_graphic.h"
#include "support/engine_fixture.h"
#include "support/load_gate.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

// What the loading screen shows at the end of each frame.
struct Shown {
    std::string text;
    float fill;
};
std::vector<Shown>* g_shown = nullptr;

class ScreenWatch : public Component {
public:
    static constexpr const char* kTypeName = "TestScreenWatch";
    Ref<UiImage> fill;
    Ref<UiLabel> label;
    void LateUpdate() override {
        if (g_shown && fill && label) g_shown->push_back({label->text, fill->fillAmount});
    }
    template <class V>
    static void Fields(V&) {}
};

std::string ShippedLoadingScene() {
    std::ifstream in(DefaultAssetsDir() / "scenes" / "Loading.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LoadingScreen : public test::EngineTest {
protected:
    LoadingScreen() {
        RegisterComponent<ScreenWatch>();
        g_shown = &shown;
    }
    ~LoadingScreen() override { g_shown = nullptr; }

    // An assets folder holding the shipped Loading scene (its `_SceneName` replaced when
    // given) and, as "Game", `nodes` empty nodes in rows of ten.
    void UseAssets(int nodes, const std::string& sceneName = {}) {
        std::string loading = ShippedLoadingScene();
        ASSERT_FALSE(loading.empty());
        if (!sceneName.empty()) {
            const std::string key = "\"_SceneName\": \"Game\"";
            const size_t at = loading.find(key);
            ASSERT_NE(at, std::string::npos);
            loading.replace(at, key.size(), "\"_SceneName\": \"" + sceneName + "\"");
        }
        assets_.Write("scenes/Loading.json", loading);
        std::ostringstream game;
        game << R"({"format": "shimmer/1", "nodes": [)";
        for (int i = 0; i < nodes; i += 10) {
            game << (i ? "," : "") << R"({"name": "Row)" << i << R"(", "children": [)";
            for (int j = 1; j < 10; ++j) game << (j > 1 ? "," : "") << R"({"name": "N)" << j << R"("})";
            game << "]}";
        }
        game << "]}";
        assets_.Write("scenes/Game.json", game.str());
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        Remake(desc);
        ASSERT_TRUE(engine().LoadSceneNow("Loading"));
        SceneNode* loader = engine().activeScene().Find("Loader");
        ASSERT_TRUE(loader);
        ScreenWatch* watch = loader->AddComponent<ScreenWatch>();
        watch->fill = engine().activeScene().Find("Canvas/Bar/Fill")->GetComponent<UiImage>();
        watch->label = engine().activeScene().Find("Canvas/Percent")->GetComponent<UiLabel>();
    }

    void FramesWhileOn(const std::string& scene) {
        for (int i = 0; i < 10'000'000 && engine().activeScene().name() == scene; ++i) Frames(1);
    }

    test::TempDir assets_;
    std::vector<Shown> shown;
};

TEST_F(LoadingScreen, ThePercentageRisesStepByStepToOneHundredThenGameTakesOver) {
    test::LoadGate gate;
    UseAssets(3000);
    engine().SetSceneLoadPacer([&](float p) { gate.Arrive(p); });
    Frames(1);  // the loader starts: the load begins and the screen reads it at once
    std::vector<float> steps{gate.WaitForStep(1)};
    gate.Release();
    // One frame per step after the start, each reading the step the loading thread is held at.
    for (size_t step = 2;; ++step) {
        steps.push_back(gate.WaitForStep(step));
        Frames(1);
        gate.Release();
        if (steps.back() >= 1.0f) break;
    }
    gate.Open();
    FramesWhileOn("Loading");
    ASSERT_EQ(engine().activeScene().name(), "Game");
    ASSERT_TRUE(engine().activeScene().Find("Row2990/N9"));

    ASSERT_GE(shown.size(), steps.size());
    EXPECT_EQ(shown[0].text, "0%");
    EXPECT_EQ(shown[0].fill, 0.0f);
    for (size_t i = 1; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        // The loader moves in hundredths: every text is a whole percentage (no 15.000001%).
        EXPECT_EQ(shown[i].text, std::to_string(std::lround(steps[i] * 100.0f)) + "%");
        EXPECT_EQ(shown[i].fill, steps[i]);
    }
    std::set<std::string> before100;
    bool half = false;
    for (const Shown& s : shown) {
        if (s.text == "100%") break;
        before100.insert(s.text);
        half = half || (s.text == "50%" && s.fill == 0.5f);
    }
    EXPECT_GE(before100.size(), 20u) << "the percentage rises through many values before 100%";
    EXPECT_TRUE(half) << "a progress of 0.5 shows 50% and a half-filled bar";
    EXPECT_EQ(shown.back().text, "100%") << "the last frame before the swap, the load done";
    EXPECT_EQ(shown.back().fill, 1.0f);
}

TEST_F(LoadingScreen, ANameThatNamesNoSceneLeavesTheScreenAsItIsWithOneError) {
    UseAssets(10, "Nowhere");
    Frames(30);
    EXPECT_EQ(engine().activeScene().name(), "Loading");
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Nowhere"));
    ASSERT_EQ(shown.size(), 30u);
    EXPECT_EQ(shown.back().text, "0%") << "the text the scene file gives";
    EXPECT_EQ(shown.back().fill, 0.0f);
    EXPECT_EQ(engine().activeScene().Find("Loader")->GetComponent<SceneLoader>()->progress, 0.0f);
}

// The shipped screen loads the shipped game, which then plays its first level.
TEST(LoadingScene, HandsOverToTheGameScene) {
    RegisterAllComponents();
    test::TempDir save;
    EngineDesc desc;
    desc.saveDir = save.path();
    desc.fixedFrameTime = 1.0 / 60.0;
    Engine engine(desc);
    test::LogRecorder log;
    ASSERT_TRUE(engine.LoadSceneNow("Loading"));
    for (int i = 0; i < 10'000'000 && engine.activeScene().name() == "Loading"; ++i) engine.Step();
    ASSERT_EQ(engine.activeScene().name(), "Game");
    engine.StepFrames(2);
    ASSERT_TRUE(LevelManager::Instance);
    EXPECT_TRUE(LevelManager::Instance->_ActiveLevel) << "the first level is placed";
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << (log.lines().empty() ? "" : log.lines()[0].text);
}

// The art parts of the scene and of the level templates (its own node first, so it wakes
// before any other): whether each was built before the scene woke.
std::vector<bool>* g_builtAtWake = nullptr;

class PartsProbe : public Component {
public:
    static constexpr const char* kTypeName = "TestPartsProbe";
    void Awake() override {
        if (!g_builtAtWake) return;
        std::vector<ArtPart*> parts = node().scene()->FindAll<ArtPart>(/*includeInactive=*/true);
        for (const LevelManager* levels : node().scene()->FindAll<LevelManager>(true))
            for (const Ref<SceneNode>& level : levels->_Levels)
                if (level)
                    for (ArtPart* p : level->GetComponentsInChildren<ArtPart>(true)) parts.push_back(p);
        for (const ArtPart* p : parts) g_builtAtWake->push_back(p->isBuilt());
    }
    template <class V>
    static void Fields(V&) {}
};

// What a mesh is made of, to compare two builds of it.
struct MeshArrays {
    std::vector<Vector3> positions, normals;
    std::vector<Vector2> uvs;
    std::vector<uint32_t> indices;
    std::vector<TriangleRange> ranges;
    bool operator==(const MeshArrays&) const = default;
};

// The meshes of every art part of the active scene and of the level templates, by path.
std::map<std::string, MeshArrays> PartMeshes(Engine& engine) {
    std::map<std::string, MeshArrays> out;
    auto add = [&](const std::string& key, ArtPart& part) {
        MeshArrays& m = out[key];
        if (const std::shared_ptr<const Mesh> mesh = part.mesh())
            m = {mesh->positions, mesh->normals, mesh->uvs, mesh->indices, mesh->ranges};
    };
    for (ArtPart* p : engine.activeScene().FindAll<ArtPart>(true)) add("scene " + p->node().PathName(), *p);
    for (const Ref<SceneNode>& level : LevelManager::Instance->_Levels)
        for (ArtPart* p : level->GetComponentsInChildren<ArtPart>(true)) add("template " + p->node().PathName(), *p);
    return out;
}

// The Game scene loaded by the shipped loading screen (on the loading thread) and at once
// (headless runs, reloads) wakes with every art part built, the same meshes in both.
TEST(LoadingScene, ALoadingThreadBuildsTheArtPartsALoadAtOnceBuilds) {
    RegisterAllComponents();
    RegisterComponent<PartsProbe>();
    test::TempDir assets;
    std::error_code ec;
    std::filesystem::copy(DefaultAssetsDir(), assets.path(), std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    nlohmann::json game = nlohmann::json::parse(std::ifstream(DefaultAssetsDir() / "scenes" / "Game.json"));
    game["nodes"].insert(game["nodes"].begin(),
                         nlohmann::json::parse(R"({"name": "Probe", "components": [{"type": "TestPartsProbe"}]})"));
    assets.Write("scenes/Game.json", game.dump(2));

    std::map<std::string, MeshArrays> meshes[2];
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "loaded on the loading thread" : "loaded at once");
        test::TempDir save;
        EngineDesc desc;
        desc.saveDir = save.path();
        desc.assetsDir = assets.path();
        desc.fixedFrameTime = 1.0 / 60.0;
        Engine engine(desc);
        test::LogRecorder log;
        std::vector<bool> built;
        g_builtAtWake = &built;
        if (background) {
            ASSERT_TRUE(engine.LoadSceneNow("Loading"));
            for (int i = 0; i < 10'000'000 && engine.activeScene().name() == "Loading"; ++i) engine.Step();
        } else {
            ASSERT_TRUE(engine.LoadSceneNow("Game")) << (log.lines().empty() ? "" : log.lines()[0].text);
        }
        g_builtAtWake = nullptr;
        ASSERT_EQ(engine.activeScene().name(), "Game");
        EXPECT_GE(built.size(), 20u) << "the scene's parts and the levels' parts";
        EXPECT_EQ(std::count(built.begin(), built.end(), false), 0) << "parts built when the scene woke";
        engine.StepFrames(2);  // the first level placed, its parts copied from the template
        ASSERT_TRUE(LevelManager::Instance);
        meshes[background] = PartMeshes(engine);
        EXPECT_EQ(log.Count(LogLevel::Error), 0) << (log.lines().empty() ? "" : log.lines()[0].text);
    }
    ASSERT_FALSE(meshes[0].empty());
    EXPECT_EQ(meshes[0].size(), meshes[1].size());
    for (const auto& [path, m] : meshes[0]) {
        EXPECT_FALSE(m.indices.empty()) << path;
        auto other = meshes[1].find(path);
        ASSERT_NE(other, meshes[1].end()) << path;
        EXPECT_TRUE(other->second == m) << path << ": the two loads built different meshes";
    }
}

}  // namespace
}  // namespace shimmer
