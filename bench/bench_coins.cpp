// Coin flights in the game's own scene: 100 coins collected at once fly to the
// counter and go back to the pool "UIPool". After a warm-up wave (which grows
// the pool) a wave must make no heap allocation beyond what the same frames make
// without coins (the baseline, measured in the same run): target 0 extra.
//
//   ./bench/bench_coins --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "app/component_registry.h"
#include "backend/devices.h"
#include "flow/game_controller.h"
#include "interface/ui_manager.h"
#include "audio/sound_manager.h"
#include "platform/core/engine.h"
#include "platform/services/log.h"
#include "common/counting_new.h"
#include "common/bench_fixture.h"

namespace shimmer {
namespace {

constexpr int kCoins = 100;
// Frames of one wave: the flight (0.6 s) and the despawn at 1.1 times it, with room.
constexpr int kWaveFrames = 48;

using bench::GameEngine;

// One wave: `coins` collected in one frame over the art piece, then the frames until all are back.
void Wave(Engine& engine, UIManager& ui, int coins) {
    for (int i = 0; i < coins; ++i)
        ui.AnimateCoinInGP(Vector3(-1.5f + 3.0f * static_cast<float>(i) / kCoins, 0.5f, 0.0f));
    for (int f = 0; f < kWaveFrames; ++f) engine.Step();
}

// `coins` per wave (0: the baseline, the same frames without coins).
void BM_CoinWave(benchmark::State& state) {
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
        const long before = bench::ThreadNewCount();
        Wave(engine, *ui, coins);
        allocations += bench::ThreadNewCount() - before;
        ++waves;
    }
    state.counters["allocations_per_wave"] = static_cast<double>(allocations) / static_cast<double>(waves);
    state.counters["coins"] = coins;
}
BENCHMARK(BM_CoinWave)->Arg(0)->Arg(kCoins)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
