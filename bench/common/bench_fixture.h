// What the benches share: an engine over a save folder of its own, the Game
// scene loaded, and the pieces of the peak of play (the glitter effect, the
// glue brush).
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "platform/core/engine.h"
#include "platform/core/scene_node.h"
#include "support/temp_dir.h"

namespace shimmer::bench {

// A bench's engine: a fixed 60 frames a second, seed 1, the save in `save`; the
// headless device stand-ins when `devices` (else none: no audio, no haptics).
EngineDesc Desc(const std::filesystem::path& save, bool devices = false);

// An engine of Desc() over a temporary save folder of its own.
struct BenchEngine {
    test::TempDir dir;
    Engine engine;
    explicit BenchEngine(bool devices = false) : engine(Desc(dir.path(), devices)) {}
};

// An engine with the headless devices, a fresh save folder and the Game scene loaded,
// its routine log lines quieted (null, with the benchmark skipped, when the scene does not load).
// `level`: the external level the save holds when the scene loads (0: a fresh save).
struct GameEngine {
    test::TempDir save;
    std::unique_ptr<Engine> engine;
    explicit GameEngine(benchmark::State& state, int level = 0);
};

// The glitter effect: a root emitter and 9 children, each keeping ten sparkles alive.
constexpr int kEmittersEach = 10;
constexpr int kSparklesEach = 10;
// The effect as an inactive original to spawn from, its sparkles `sparkleSize` across.
SceneNode* MakeGlitterOriginal(Engine& engine, float sparkleSize);

// The glue brush at `position`, painting what it finds on `layer` within 0.15 units.
SceneNode* MakeGlueBrush(Engine& engine, int layer, Vector3 position);

}  // namespace shimmer::bench
