// The game's own scene: reloading it (target ≤ 5 ms), glitter deposition per
// drag step as a part fills up (the cost at 20,000 particles within 2x the cost
// at 100), the bot playing three levels headless (target ≤ 5 s of wall time),
// and the bot playing each level of the catalogue, and the whole of it in one go,
// with the frames each took.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "common/bench_fixture.h"

#include "app/autoplay.h"
#include "app/component_registry.h"
#include "backend/devices.h"
#include "flow/data_strings.h"
#include "flow/game_controller.h"
#include "flow/level_manager.h"
#include "platform/core/engine.h"
#include "platform/services/log.h"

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

// The same on a part that sways while it is painted: the particles are laid on the
// part and the part turns a little before every drag step, so each step also moves
// its collider and looks its particles up in the turned part's frame. Baseline:
// BM_GlitterDragStep with as many particles.
void BM_GlitterDragStepSwaying(benchmark::State& state) {
    GameEngine game(state);
    if (!game.engine) return;
    Engine& engine = *game.engine;
    engine.Step();
    GameController& flow = *GameController::Instance;
    ArtPiece& part = flow._CurrentLevelInfo->_Parts[0];
    SceneNode* on = part._PieceParent.Get();
    const int count = static_cast<int>(state.range(0));
    const float d = flow._MinGlitterParticleDist, step = d * 1.01f;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const Vector3 origin = on->InverseTransformPoint(Vector3(-side * step * 0.5f, 0.6f - side * step * 0.5f, -0.05f));
    for (int i = 0; i < count; ++i) {
        SceneNode* n = on->CreateChild("g");
        n->SetLocalPosition(origin + Vector3(static_cast<float>(i % side) * step, static_cast<float>(i / side) * step, 0));
        part._GlitterParticles.emplace_back(n);
    }
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> spot(-0.3f, 0.3f);
    std::vector<Vector3> spots(256);
    for (auto& s : spots) s = Vector3(spot(rng), 0.6f + spot(rng), -0.6f);
    size_t i = 0;
    for (auto _ : state) {
        on->SetLocalEulerAngles({0, 0, 2.0f * std::sin(static_cast<float>(i) * 0.05f)});
        flow.GenerateGlitterParticle(spots[i++ & 255]);
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = static_cast<double>(part._GlitterParticles.size());
}
BENCHMARK(BM_GlitterDragStepSwaying)->Arg(100)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// Steps the engine under the bot until it has played its levels; the frames stepped
// (a failure skips the benchmark with the bot's reason).
int PlayOut(benchmark::State& state, Engine& engine, Autoplay& bot) {
    int frames = 0;
    while (!bot.finished() && frames < 200000) {
        bot.BeforeFrame(engine);
        engine.Step();
        ++frames;
    }
    if (bot.failed()) state.SkipWithError(bot.failure().c_str());
    return frames;
}

void BM_AutoplayThreeLevels(benchmark::State& state) {
    for (auto _ : state) {
        GameEngine game(state);
        if (!game.engine) return;
        Autoplay bot(3);
        state.counters["frames"] = PlayOut(state, *game.engine, bot);
    }
}
BENCHMARK(BM_AutoplayThreeLevels)->Unit(benchmark::kMillisecond)->Iterations(3);

// One level of the catalogue, from its scene load to its last part finished.
void BM_AutoplayCatalogueLevel(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GameEngine game(state, level);
        if (!game.engine) return;
        Autoplay bot(1);
        state.ResumeTiming();
        frames = PlayOut(state, *game.engine, bot);
        if (!bot.played().empty()) state.SetLabel(bot.played().front().name);
    }
    state.counters["frames"] = frames;
    // Simulated frames per second of wall time.
    state.counters["frame_rate"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
}

// The whole catalogue in one run, as `--autoplay --levels N` plays it: the finish
// sequence and the reload between levels counted.
void BM_AutoplayCatalogue(benchmark::State& state) {
    const int levels = static_cast<int>(state.range(0));
    int frames = 0;
    for (auto _ : state) {
        GameEngine game(state);
        if (!game.engine) return;
        Autoplay bot(levels);
        frames = PlayOut(state, *game.engine, bot);
    }
    state.counters["levels"] = levels;
    state.counters["frames"] = frames;
    state.counters["frame_rate"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
}

// The catalogue's benchmarks, one per level of the Game scene's list as it stands.
void RegisterCatalogue() {
    int levels = 0;
    {
        RegisterAllComponents();
        Log::SetMinimumLevel(LogLevel::Error);
        bench::BenchEngine b(/*devices=*/true);
        if (b.engine.LoadSceneNow("Game") && LevelManager::Instance) levels = LevelManager::Instance->_MaxLevel;
    }
    if (levels <= 0) return;
    benchmark::RegisterBenchmark("BM_AutoplayCatalogueLevel", BM_AutoplayCatalogueLevel)
        ->DenseRange(1, levels)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("BM_AutoplayCatalogue", BM_AutoplayCatalogue)
        ->Arg(levels)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
}

}  // namespace
}  // namespace shimmer

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    shimmer::RegisterCatalogue();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
