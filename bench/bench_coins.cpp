// Coin flights in the game's own scene: 100 coins collected at once fly to the
// counter and go back to the pool "UIPool". After a warm-up wave (which grows
// the pool) a wave must make no heap allocation beyond what the same frames make
// without coins (the baseline, measured in the same run): target 0 extra.
//
//   ./bench/bench_coins --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "app/component_registry.h"
#include "backend/devices.h"
#include "flow/game_controller.h"
#include "interface/ui_manager.h"
#include "audio/sound_manager.h"
#include "platform/core/engine.h"
#include "platform/services/log.h"
#include "support/temp_dir.h"

// Heap allocations made on the game's thread (the preference store's keeper
// thread saves in the background and is not the frame's cost).
namespace {
std::atomic<long> g_allocations{0};
thread_local bool t_counted = false;
}
// Kept out of line: inlined, the compiler pairs malloc with operator delete and warns.
__attribute__((noinline)) void* operator new(std::size_t n) {
    if (t_counted) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace shimmer {
namespace {

constexpr int kCoins = 100;
// Frames of one wave: the flight (0.6 s) and the despawn at 1.1 times it, with room.
constexpr int kWaveFrames = 48;

struct GameEngine {
    test::TempDir save;
    std::unique_ptr<Engine> engine;

    explicit GameEngine(benchmark::State& state) {
        RegisterAllComponents();
        Log::SetMinimumLevel(LogLevel::Error);
        EngineDesc desc;
        desc.devices = HeadlessDevices();
        desc.saveDir = save.path();
        desc.fixedFrameTime = 1.0 / 60;
        engine = std::make_unique<Engine>(desc);
        if (!engine->LoadSceneNow("Game")) {
            state.SkipWithError("the Game scene does not load");
            engine.reset();
        }
    }
};

// One wave: `coins` collected in one frame over the art piece, then the frames until all are back.
void Wave(Engine& engine, UIManager& ui, int coins) {
    for (int i = 0; i < coins; ++i)
        ui.AnimateCoinInGP(Vector3(-1.5f + 3.0f * static_cast<float>(i) / kCoins, 0.5f, 0.0f));
    for (int f = 0; f < kWaveFrames; ++f) engine.Step();
}

// `coins` per wave (0: the baseline, the same frames without coins).
void BM_CoinWave(benchmark::State& state) {
    t_counted = true;
    GameEngine game(state);
    if (!game.engine) return;
    Engine& engine = *game.engine;
    for (int f = 0; f < 5; ++f) engine.Step();
    UIManager* ui = GameController::Instance ? GameController::Instance->_UIManager.Get() : nullptr;
    if (!ui) {
        state.SkipWithError("the Game scene has no UIManager");
        return;
    }
    // Vibration stays on, as on a first run: each coin's light vibration is counted
    // by the haptics service, not logged, so it must not allocate either.
    if (SoundManager::Instance) SoundManager::Instance->_Vibration = true;
    const int coins = static_cast<int>(state.range(0));
    Wave(engine, *ui, kCoins);  // warm-up: the pool grows to 100 coins, every record is made
    Wave(engine, *ui, coins);
    long allocations = 0;
    long waves = 0;
    for (auto _ : state) {
        const long before = g_allocations.load(std::memory_order_relaxed);
        Wave(engine, *ui, coins);
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        ++waves;
    }
    state.counters["allocations_per_wave"] = static_cast<double>(allocations) / static_cast<double>(waves);
    state.counters["coins"] = coins;
}
BENCHMARK(BM_CoinWave)->Arg(0)->Arg(kCoins)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
