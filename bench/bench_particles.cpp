// A frame at peak load of the play loop: 2,000 glitter emitters from a pool
// holding 20,000 live sparkles, with one brush painting glue every frame.
// Heap allocations are counted through the global operator new.
//
//   taskset -c 2 ./bench/bench_particles --benchmark_min_time=2
//   scripts/instructions      the instructions of one peak frame, under callgrind
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/component_registry.h"
#include "platform/render/art_part.h"
#include "platform/core/engine.h"
#include "platform/render/mesh.h"
#include "platform/render/paint.h"
#include "platform/render/particles.h"
#include "platform/physics/physics.h"
#include "platform/core/pool.h"
#include "common/bench_fixture.h"
#include "common/callgrind.h"
#include "common/counting_new.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {


using bench::kEmittersEach;
using bench::kSparklesEach;
constexpr int kGlitters = 200;  // spawned effects

// An art part on the active layer, with its collider and paintable texture.
Paintable* MakePart(Engine& engine) {
    SceneNode* part = engine.CreateNode("Petal");
    part->SetActive(false);
    part->SetLayer(8);
    auto* shape = part->AddComponent<ArtPart>();
    shape->_Shape = ArtShape::Circle;
    shape->_Radius = 1.5f;
    part->AddComponent<MeshFilter>();
    part->AddComponent<MeshRenderer>();
    part->AddComponent<MeshCollider>();
    Paintable* paint = part->AddComponent<Paintable>();
    part->SetActive(true);
    return paint;
}

struct PeakScene {
    test::TempDir dir;
    Engine engine{bench::Desc(dir.path())};
    SceneNode* original = nullptr;
    Paintable* part = nullptr;
    SceneNode* brush = nullptr;

    PeakScene() {
        RegisterAllComponents();
        part = MakePart(engine);
        brush = bench::MakeGlueBrush(engine, 8, Vector3(0, 0, -1));
        original = bench::MakeGlitterOriginal(engine, 0.02f);
        SceneNode* poolNode = engine.CreateNode("3D Pool");
        auto* pool = poolNode->AddComponent<ObjectPool>();
        pool->_PoolName = "3DPool";
        for (int i = 0; i < kGlitters; ++i) {
            const float x = static_cast<float>(i % 20) * 0.1f - 1.0f, y = static_cast<float>(i / 20) * 0.1f - 0.5f;
            Pools::Spawn("3DPool", *original, Vector3(x, y, 0));
        }
    }
    const ParticleEmitterSystem& particles() const { return *engine.GetSystem<ParticleEmitterSystem>(); }

    // One frame with the brush moved along a spiral over the part, as a finger would drag it.
    void Frame() {
        ++step;
        const float a = 0.1f * static_cast<float>(step), r = 0.2f + 1.1f * static_cast<float>(step % 400) / 400.0f;
        brush->SetPosition(Vector3(r * std::cos(a), r * std::sin(a), -1));
        engine.Step();
    }
    int step = 0;
};

void BM_PeakFrame(benchmark::State& state) {
    PeakScene s;
    for (int i = 0; i < 120; ++i) s.Frame();  // two lifetimes: every emitter at its steady count, every array grown
    const auto* brush = s.brush->GetComponent<PaintBrush>();
    if (brush->lastTarget() != s.part) state.SkipWithError("the brush does not reach the part");
    const long long before = bench::NewCount();
    const uint64_t revision = s.part->revision();
    int frames = 0;
    // Under callgrind, the measured frames are dumped on their own, named with
    // their count (scripts/instructions reads them); elsewhere these do nothing.
    CALLGRIND_ZERO_STATS;
    for (auto _ : state) {
        s.Frame();
        ++frames;
    }
    // A named string: the request reads it after the statement that takes its address.
    const std::string dumpName = "peak frames " + std::to_string(frames);
    CALLGRIND_DUMP_STATS_AT(dumpName.c_str());
    const long long allocs = bench::NewCount() - before;
    state.counters["emitters"] = s.particles().emitterCount();
    state.counters["live_sparkles"] = s.particles().particleCount();
    state.counters["paints_per_frame"] = frames ? static_cast<double>(s.part->revision() - revision) / frames : 0;
    state.counters["glue_coverage"] = s.part->coverage();
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / frames : 0;
    state.counters["target_us"] = 1000;
}
BENCHMARK(BM_PeakFrame)->Unit(benchmark::kMicrosecond);
// The same frames in a fixed number, for counting instructions (scripts/instructions):
// all emitters emit on the same frame, one frame in six, so the count is a whole
// number of those cycles.
BENCHMARK(BM_PeakFrame)->Name("BM_PeakFrameCounted")->Iterations(360)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
