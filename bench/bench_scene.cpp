// Reloading the Game scene: what a level change costs (target ≤ 5 ms).
#include <benchmark/benchmark.h>

#include "app/component_registry.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

void BM_ReloadGameScene(benchmark::State& state) {
    RegisterAllComponents();
    Log::SetMinimumLevel(LogLevel::Warning);
    test::TempDir save;
    EngineDesc desc;
    desc.saveDir = save.path();
    desc.fixedFrameTime = 1.0 / 60;
    Engine engine(desc);
    if (!engine.LoadSceneNow("Game")) {
        state.SkipWithError("the Game scene does not load");
        return;
    }
    engine.Step();  // templates and parsed files are cached after the first load
    for (auto _ : state) {
        engine.ReloadActiveScene();
        engine.Step();  // the reload happens at the end of this frame
        engine.Step();  // the new scene's Start places the level
    }
    state.counters["nodes"] = static_cast<double>(engine.activeScene().NodeCount());
}
BENCHMARK(BM_ReloadGameScene)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
