// What a level's scenery costs a drawn frame of the Game scene: the scene at
// rest on a level of each environment (its backdrop, path decorations and fog)
// against the same scene with the scenery taken away, in the same run, drawn
// offscreen at 540x960 by the software GL renderer.
//
//   ./bench/bench_scenery
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <string>

#include "app/component_registry.h"
#include "flow/data_strings.h"
#include "platform/core/engine.h"
#include "platform/core/scene_node.h"
#include "platform/render/render_system.h"
#include "platform/services/prefs.h"
#include "support/offscreen_render.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

constexpr int kScreenW = 540, kScreenH = 960;

// The first level of each environment's group (three levels to a group).
const int kLevelOf[] = {1, 4, 7};
const char* const kEnvNames[] = {"Meadow", "Beach", "Night sky"};

struct GameAtLevel {
    test::TempDir dir;
    Engine engine;
    test::OffscreenRender out;
    std::string error;
    bool ok = false;

    static EngineDesc Desc(const std::filesystem::path& save) {
        EngineDesc desc;
        desc.fixedFrameTime = 1.0 / 60.0;
        desc.saveDir = save;
        desc.seed = 1u;
        desc.screenWidth = kScreenW;
        desc.screenHeight = kScreenH;
        return desc;
    }

    // env: 0..2 the environment's first level; -1 the meadow's level with its scenery taken away.
    explicit GameAtLevel(int env) : engine(Desc(dir.path())) {
        RegisterAllComponents();
        if (!out.Open(engine, kScreenW, kScreenH, error)) return;
        Prefs::SetInt(DataStrings::_Level, kLevelOf[env < 0 ? 0 : env]);
        if (!engine.LoadSceneNow("Game")) {
            error = "the Game scene did not load";
            return;
        }
        engine.StepFrames(3);
        SceneNode& root = engine.activeScene().root();
        int placed = 0;
        for (size_t i = root.ChildCount(); i-- > 0;) {
            SceneNode& n = *root.GetChild(i);
            const bool scenery = n.name() == kEnvNames[0] || n.name() == kEnvNames[1] || n.name() == kEnvNames[2] ||
                                 n.name().ends_with(" path");
            if (!scenery) continue;
            ++placed;
            if (env < 0) engine.DestroyImmediate(n);
        }
        if (placed != 2) {
            error = "expected an environment and a path in the scene, found " + std::to_string(placed);
            return;
        }
        if (env < 0)
            if (SceneNode* fogs = engine.activeScene().Find("Scenery"))
                for (size_t i = 0; i < fogs->ChildCount(); ++i) fogs->GetChild(i)->SetActive(false);
        engine.StepFrames(3);
        ok = true;
    }
};

void BM_GameFrameWithScenery(benchmark::State& state) {
    const int env = static_cast<int>(state.range(0));
    GameAtLevel game(env);
    if (!game.ok) {
        state.SkipWithError(game.error.c_str());
        return;
    }
    state.SetLabel(env < 0 ? "no scenery (baseline)" : kEnvNames[env]);
    for (auto _ : state) {
        game.engine.Step();
        glFinish();  // the frame drawn, not only handed to the driver
    }
    RenderSystem& render = *game.engine.GetSystem<RenderSystem>();
    state.counters["draw_calls"] = render.drawCalls();
    state.counters["meshes"] = static_cast<double>(render.frame().opaque.size() + render.frame().blended.size());
}
BENCHMARK(BM_GameFrameWithScenery)->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
