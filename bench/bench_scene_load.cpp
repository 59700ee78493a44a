// Loading a scene file of N top-level nodes, from 1,000 to 100,000: the whole load
// (read, build, place, wake, and the previous scene's unload) against its baseline,
// the JSON library parsing the same text. Both should grow linearly in N; the ratio
// of the two is the engine's own cost per node.
//
//   ./bench/bench_scene_load --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "backend/devices.h"
#include "platform/core/engine.h"
#include "platform/core/json_file.h"
#include "platform/core/serialize.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

// A scene of `count` top-level nodes, each with a name and a position, written tight so
// that 100,000 of them (the most one file may make) stay inside the 4 MiB a file may hold.
std::string SceneText(int count) {
    std::ostringstream out;
    out << R"({"format":"shimmer/1","name":"Flat","nodes":[)";
    for (int i = 0; i < count; ++i)
        out << (i ? ",\n" : "\n") << R"({"name":"n)" << i << R"(","position":[)" << i % 97 << "," << i % 89 << ",0]}";
    out << "]}";
    return out.str();
}

struct LoadFixture {
    test::TempDir assets;
    test::TempDir save;
    std::string text;
    explicit LoadFixture(int count) : text(SceneText(count)) {
        assets.Write("scenes/Flat.json", text);
        assets.Write("scenes/Empty.json", R"({"format": "shimmer/1", "name": "Empty", "nodes": []})");
    }
    EngineDesc Desc() const {
        EngineDesc desc;
        desc.devices = HeadlessDevices();
        desc.fixedFrameTime = 1.0 / 60.0;
        desc.assetsDir = assets.path();
        desc.saveDir = save.path();
        desc.seed = 1u;
        return desc;
    }
};

// A fresh engine each time (so the file is read from disk, not the assets folder's
// cache), then the load, then an unload by loading an empty scene.
void BM_LoadScene(benchmark::State& state) {
    const LoadFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        {
            Engine engine(f.Desc());
            state.ResumeTiming();
            if (!engine.LoadSceneNow("Flat") || !engine.LoadSceneNow("Empty")) {
                state.SkipWithError("the scene did not load");
                break;
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadScene)->RangeMultiplier(10)->Range(1000, 100000)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity();

// The baseline: parsing the same text with the JSON library.
void BM_ParseSceneText(benchmark::State& state) {
    const LoadFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Json doc = Json::parse(f.text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetComplexityN(state.range(0));
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseSceneText)->RangeMultiplier(10)->Range(1000, 100000)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity();

// Our one JSON reader on the same text: the library's parse plus the nesting limit, to
// set against the bare parse above.
void BM_ParseJsonWithDepthLimit(benchmark::State& state) {
    const LoadFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Json doc = ParseJson(f.text, "bench");
        benchmark::DoNotOptimize(doc);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseJsonWithDepthLimit)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
