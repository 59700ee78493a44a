// The loading screen's frames on the main thread while the Game scene is built on
// the loading thread, against its baseline: a frame of the same screen with no
// load going on. Each iteration is one whole load in a fresh engine (so nothing is
// cached); the counters give the main-thread time of the screen's frames during
// the load (median, p99 and max, the frame of the swap apart) and of the swap frame
// alone (the old scene unloaded and Game woken). Goal: every frame within 4 ms.
// Argument 0: the engine's frame alone; 1: each frame drawn offscreen too (software GL).
//
// A frame's wall time also holds whatever the machine did meanwhile, so each frame
// is told apart by what the main thread went through (getrusage of the thread):
//   cpu_max_ms        the most CPU time the main thread itself spent in one frame
//   max_unswitched_ms the longest frame in which the thread was never switched out
//   blocked_frames    frames in which it waited (a lock the loading thread held, a read)
//   preempted_frames  frames in which the system ran something else on its core
// A long frame that was preempted and did not wait is the machine's load, not ours.
//
//   ./bench/bench_loading_screen --benchmark_min_time=1 --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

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

// What the calling thread has gone through so far.
struct ThreadMark {
    Clock::time_point wall;
    double cpuMs = 0;
    long waits = 0, preemptions = 0;
    static ThreadMark Now() {
        ThreadMark m;
        rusage use{};
        getrusage(RUSAGE_THREAD, &use);
        m.waits = use.ru_nvcsw;
        m.preemptions = use.ru_nivcsw;
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        m.cpuMs = static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) * 1e-6;
        m.wall = Clock::now();
        return m;
    }
};

// One frame on the main thread, between two marks.
struct FrameTime {
    double wallMs = 0, cpuMs = 0;
    bool waited = false, preempted = false;
};

// Steps one frame of `engine`, measured.
FrameTime MeasuredStep(Engine& engine) {
    const ThreadMark before = ThreadMark::Now();
    engine.Step();
    const Clock::time_point end = Clock::now();  // the wall clock first: the marks' own calls stay out
    const ThreadMark after = ThreadMark::Now();
    return {Millis(end - before.wall), after.cpuMs - before.cpuMs, after.waits > before.waits,
            after.preemptions > before.preemptions};
}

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

// The counters of a set of frames, each name after `prefix`.
void Report(benchmark::State& state, const std::string& prefix, const std::vector<FrameTime>& frames) {
    std::vector<double> wall, cpu;
    double unswitched = 0;
    int waited = 0, preempted = 0;
    for (const FrameTime& f : frames) {
        wall.push_back(f.wallMs);
        cpu.push_back(f.cpuMs);
        if (!f.waited && !f.preempted) unswitched = std::max(unswitched, f.wallMs);
        waited += f.waited;
        preempted += f.preempted;
    }
    state.counters[prefix + "median_ms"] = Median(wall);
    state.counters[prefix + "p99_ms"] = Quantile(wall, 0.99);
    state.counters[prefix + "max_ms"] = wall.empty() ? 0 : *std::max_element(wall.begin(), wall.end());
    state.counters[prefix + "cpu_max_ms"] = cpu.empty() ? 0 : *std::max_element(cpu.begin(), cpu.end());
    state.counters[prefix + "max_unswitched_ms"] = unswitched;
    state.counters[prefix + "blocked_frames"] = waited;
    state.counters[prefix + "preempted_frames"] = preempted;
}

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
    std::vector<FrameTime> frames, swaps;
    std::vector<double> maxima;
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
                const FrameTime f = MeasuredStep(engine);
                worst = std::max(worst, f.wallMs);
                (engine.activeScene().name() == "Loading" ? frames : swaps).push_back(f);
            }
            maxima.push_back(worst);
            state.PauseTiming();
            if (engine.activeScene().name() != "Game") state.SkipWithError("Game did not take over");
        }
        state.ResumeTiming();
    }
    Report(state, "frame_", frames);
    Report(state, "swap_frame_", swaps);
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
    std::vector<FrameTime> frames;
    for (auto _ : state) frames.push_back(MeasuredStep(engine));
    Report(state, "frame_", frames);
}
BENCHMARK(BM_LoadingScreenFrameIdle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
