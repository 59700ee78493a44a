// The loading screen's frames on the main thread while the Game scene is built on
// the loading thread, against its baseline: a frame of the same screen with no
// load going on. Each iteration is one whole load in a fresh engine (so nothing is
// cached); the counters give the main-thread time of the screen's frames during
// the load (median and max, the frame of the swap included) and of the swap frame
// alone (the old scene unloaded and Game woken). Goal: every frame within 4 ms.
// Argument 0: the engine's frame alone; 1: each frame drawn offscreen too (software GL).
//
//   ./bench/bench_loading_screen --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/component_registry.h"
#include "backend/devices.h"
#include "platform/core/engine.h"
#include "platform/services/log.h"
#include "support/offscreen_render.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

EngineDesc Desc(const test::TempDir& save, std::filesystem::path assets = {}) {
    EngineDesc desc;
    desc.devices = HeadlessDevices();
    desc.fixedFrameTime = 1.0 / 60.0;
    desc.saveDir = save.path();
    desc.assetsDir = std::move(assets);
    desc.seed = 1u;
    return desc;
}

// The value that `share` of `v` lies at or below (0.5: the median).
double Quantile(std::vector<double> v, double share) {
    if (v.empty()) return 0;
    const size_t at = std::min(v.size() - 1, static_cast<size_t>(share * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
    return v[at];
}
double Median(std::vector<double> v) { return Quantile(std::move(v), 0.5); }

// A copy of the shipped assets with "Idle", the Loading scene whose loader names no scene.
struct Assets {
    test::TempDir dir;
    bool ok = false;
    Assets() {
        std::error_code ec;
        std::filesystem::copy(DefaultAssetsDir(), dir.path(), std::filesystem::copy_options::recursive, ec);
        std::ifstream in(DefaultAssetsDir() / "scenes" / "Loading.json");
        std::string text(std::istreambuf_iterator<char>(in), {});
        const std::string key = "\"_SceneName\": \"Game\"";
        const size_t at = text.find(key);
        if (ec || at == std::string::npos) return;
        text.replace(at, key.size(), "\"_SceneName\": \"\"");
        dir.Write("scenes/Idle.json", text);
        ok = true;
    }
};

void BM_LoadingScreenFrameWhileGameLoads(benchmark::State& state) {
    RegisterAllComponents();
    const Assets assets;
    if (!assets.ok) {
        state.SkipWithError("the Loading scene does not load Game");
        return;
    }
    std::vector<double> frames, swaps, maxima;
    for (auto _ : state) {
        state.PauseTiming();
        test::TempDir save;
        {
            Engine engine(Desc(save, assets.dir.path()));
            test::OffscreenRender drawn;
            std::string error;
            if (state.range(0) && !drawn.Open(engine, 540, 960, error)) state.SkipWithError(error.c_str());
            Log::AddSink([](LogLevel, std::string_view) {});  // the idle loader's one line
            // The screen drawn once first, so that the frames measured are not the first ever drawn.
            if (!engine.LoadSceneNow("Idle")) state.SkipWithError("the Loading scene did not load");
            engine.StepFrames(2);
            if (!engine.LoadSceneNow("Loading")) state.SkipWithError("the Loading scene did not load");
            state.ResumeTiming();
            double worst = 0;
            // The first frame starts the load; the last is the one that swaps Game in.
            for (int i = 0; i < 10'000'000 && engine.activeScene().name() == "Loading"; ++i) {
                const Clock::time_point start = Clock::now();
                engine.Step();
                const double ms = Millis(Clock::now() - start);
                worst = std::max(worst, ms);
                if (engine.activeScene().name() == "Loading") frames.push_back(ms);
                else swaps.push_back(ms);
            }
            maxima.push_back(worst);
            state.PauseTiming();
            if (engine.activeScene().name() != "Game") state.SkipWithError("Game did not take over");
        }
        state.ResumeTiming();
    }
    state.counters["frame_median_ms"] = Median(frames);
    state.counters["frame_p99_ms"] = Quantile(frames, 0.99);
    state.counters["frame_max_ms"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    state.counters["swap_frame_median_ms"] = Median(swaps);
    state.counters["swap_frame_max_ms"] = swaps.empty() ? 0 : *std::max_element(swaps.begin(), swaps.end());
    state.counters["worst_frame_median_ms"] = Median(maxima);
    state.counters["frames_per_load"] =
        static_cast<double>(frames.size() + swaps.size()) / static_cast<double>(swaps.empty() ? 1 : swaps.size());
}
BENCHMARK(BM_LoadingScreenFrameWhileGameLoads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30);

// The baseline: a frame of the same screen whose loader names no scene, so nothing loads.
void BM_LoadingScreenFrameIdle(benchmark::State& state) {
    RegisterAllComponents();
    const Assets assets;
    test::TempDir save;
    Engine engine(Desc(save, assets.dir.path()));
    test::OffscreenRender drawn;
    std::string error;
    if (state.range(0) && !drawn.Open(engine, 540, 960, error)) state.SkipWithError(error.c_str());
    Log::AddSink([](LogLevel, std::string_view) {});  // the loader's one line about the empty name
    if (!assets.ok || !engine.LoadSceneNow("Idle")) state.SkipWithError("the Loading scene did not load");
    engine.StepFrames(2);
    std::vector<double> frames;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        engine.Step();
        frames.push_back(Millis(Clock::now() - start));
    }
    state.counters["frame_median_ms"] = Median(frames);
    state.counters["frame_p99_ms"] = Quantile(frames, 0.99);
    state.counters["frame_max_ms"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
}
BENCHMARK(BM_LoadingScreenFrameIdle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
