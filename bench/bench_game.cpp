// The game's own scene: reloading it (target ≤ 5 ms), glitter deposition per
// drag step as a part fills up (the cost at 20,000 particles within 2x the cost
// at 100), and the bot playing three levels headless (target ≤ 5 s of wall time).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "app/autoplay.h"
#include "app/component_registry.h"
#include "backend/devices.h"
#include "flow/game_controller.h"
#include "platform/core/engine.h"
#include "platform/services/log.h"
#include "common/bench_fixture.h"

namespace shimmer {
namespace {

using bench::GameEngine;

void BM_ReloadGameScene(benchmark::State& state) {
    GameEngine game(state);
    if (!game.engine) return;
    Engine& engine = *game.engine;
    engine.Step();  // templates and parsed files are cached after the first load
    for (auto _ : state) {
        engine.ReloadActiveScene();
        engine.Step();  // the reload happens at the end of this frame
        engine.Step();  // the new scene's Start places the level
    }
    state.counters["nodes"] = static_cast<double>(engine.activeScene().NodeCount());
}
BENCHMARK(BM_ReloadGameScene)->Unit(benchmark::kMillisecond);

// The first level's active part carrying `count` laid particles.
void BM_GlitterDragStep(benchmark::State& state) {
    GameEngine game(state);
    if (!game.engine) return;
    Engine& engine = *game.engine;
    engine.Step();
    GameController& flow = *GameController::Instance;
    ArtPiece& part = flow._CurrentLevelInfo->_Parts[0];
    SceneNode* holder = engine.CreateNode("laid");
    // Laid particles on a grid just wider than the spacing, over a square around the part.
    const int count = static_cast<int>(state.range(0));
    const float d = flow._MinGlitterParticleDist, step = d * 1.01f;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const Vector3 origin(-side * step * 0.5f, 0.6f - side * step * 0.5f, -0.05f);
    for (int i = 0; i < count; ++i) {
        SceneNode* n = holder->CreateChild("g");
        n->SetPosition(origin + Vector3(static_cast<float>(i % side) * step, static_cast<float>(i / side) * step, 0));
        part._GlitterParticles.emplace_back(n);
    }
    // Drag steps over the middle of the part: each finds a particle near it and lays nothing,
    // so the list keeps its size.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> spot(-0.3f, 0.3f);
    std::vector<Vector3> spots(256);
    for (auto& s : spots) s = Vector3(spot(rng), 0.6f + spot(rng), -0.6f);
    size_t i = 0;
    for (auto _ : state) {
        flow.GenerateGlitterParticle(spots[i++ & 255]);
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = static_cast<double>(part._GlitterParticles.size());
}
BENCHMARK(BM_GlitterDragStep)->Arg(100)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_AutoplayThreeLevels(benchmark::State& state) {
    for (auto _ : state) {
        GameEngine game(state);
        if (!game.engine) return;
        Autoplay bot(3);
        int frames = 0;
        while (!bot.finished() && frames < 200000) {
            bot.BeforeFrame(*game.engine);
            game.engine->Step();
            ++frames;
        }
        if (bot.failed()) state.SkipWithError(bot.failure().c_str());
        state.counters["frames"] = frames;
    }
}
BENCHMARK(BM_AutoplayThreeLevels)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
