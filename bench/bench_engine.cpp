// The frame loop's own cost: an empty frame, a large scene with updating
// components, many waiting routines, and the memory a large scene takes.
//
//   taskset -c 2 ./bench/bench_engine --benchmark_min_time=0.5
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "backend/devices.h"
#include "platform/core/engine.h"
#include "platform/core/routine.h"
#include "platform/core/serialize.h"
#include "platform/core/time.h"
#include "common/bench_fixture.h"
#include "common/callgrind.h"
#include "support/temp_dir.h"

// ---- counting allocator: live bytes through the global operator new ----
// The library's array, nothrow and sized forms all end in these, plain or aligned. They stay
// out of line: inlined, the compiler sees free() meet new and objects.

namespace {
std::atomic<long long> g_liveBytes{0};
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    g_liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (!p) return;
    g_liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

// Over-aligned types (the scene's nodes among them) come through the aligned forms.
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t align) {
    const auto a = static_cast<std::size_t>(align);
    void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
    if (!p) throw std::bad_alloc();
    g_liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { operator delete(p); }

namespace shimmer {
namespace {

// Stand-in for a game component that moves its node every frame.
class BenchMover : public Component {
public:
    static constexpr const char* kTypeName = "BenchMover";
    float _Speed = 0.5f;
    float phase = 0;

    void Update() override {
        phase += _Speed * Time::deltaTime();
        if (phase > 1) phase -= 1;
        node().SetLocalPosition({0, phase, 0});
    }

    template <class V>
    static void Fields(V& v) {
        v("_Speed", &BenchMover::_Speed);
    }
};

// A mover that also turns its node: every matrix below it is new in all its columns.
class BenchTurner : public Component {
public:
    static constexpr const char* kTypeName = "BenchTurner";
    float phase = 0;

    void Update() override {
        phase += 0.5f * Time::deltaTime();
        if (phase > 1) phase -= 1;
        node().SetLocalPosition({0, phase, 0});
        node().SetLocalRotation(glm::angleAxis(phase, Vector3(0, 1, 0)));
    }

    template <class V>
    static void Fields(V&) {}
};

// Holds routines that wait far into the future.
class BenchWaiter : public Component {
public:
    static constexpr const char* kTypeName = "BenchWaiter";
    int woke = 0;

    Routine WaitLong(double seconds) {
        co_await WaitForSeconds(seconds);
        ++woke;
    }

    template <class V>
    static void Fields(V&) {}
};


struct BenchEngine {
    test::TempDir dir;
    Engine engine;
    BenchEngine() : engine(bench::Desc(dir.path(), /*devices=*/true)) {
        RegisterComponent<BenchMover>();
        RegisterComponent<BenchTurner>();
        RegisterComponent<BenchWaiter>();
    }
};

constexpr int kNodes = 10'000;
constexpr int kGroups = 100;  // top-level nodes, each with 99 children
constexpr int kMovers = 1'000;

// How the nodes of the large scene are placed and moved.
enum class Shape {
    Placed,   // positions only, as pieces laid out on a board; the movers move
    Rotated,  // every node also turned and scaled; the movers move
    Turning,  // every node turned and scaled; the movers move and turn
};

// 10,000 nodes in 100 groups; every tenth node carries a mover.
void BuildScene(Engine& engine, Shape shape = Shape::Placed) {
    int made = 0;
    auto place = [&](SceneNode* n) {
        if (shape != Shape::Placed) {
            n->SetLocalEulerAngles({static_cast<float>(made % 90), 30, 45});
            n->SetLocalScale({1.25f, 0.8f, 1.1f});
        }
        if (made++ % (kNodes / kMovers) != 0) return;
        if (shape == Shape::Turning) n->AddComponent<BenchTurner>();
        else n->AddComponent<BenchMover>();
    };
    for (int g = 0; g < kGroups; ++g) {
        SceneNode* group = engine.CreateNode("group" + std::to_string(g));
        place(group);
        for (int c = 0; c < kNodes / kGroups - 1; ++c) {
            SceneNode* n = group->CreateChild("node" + std::to_string(c));
            n->SetLocalPosition({static_cast<float>(c), 0, static_cast<float>(g)});
            place(n);
        }
    }
}

void ClearScene(Engine& engine) {
    SceneNode& root = engine.activeScene().root();
    while (root.ChildCount() > 0) engine.DestroyImmediate(*root.GetChild(root.ChildCount() - 1));
}

void BM_EmptyFrame(benchmark::State& state) {
    BenchEngine b;
    b.engine.StepFrames(10);
    for (auto _ : state) b.engine.Step();
    state.counters["target_us"] = 2;
}
BENCHMARK(BM_EmptyFrame);

void BM_Frame10kNodes1kMovers(benchmark::State& state) {
    BenchEngine b;
    BuildScene(b.engine);
    b.engine.StepFrames(10);  // past every Start
    if (b.engine.updatingCount() != kMovers) state.SkipWithError("wrong number of updating components");
    for (auto _ : state) b.engine.Step();
    state.counters["updating"] = static_cast<double>(b.engine.updatingCount());
    state.counters["target_us"] = 30;
}
BENCHMARK(BM_Frame10kNodes1kMovers)->Unit(benchmark::kMicrosecond);

void BM_Frame10kWaitingRoutines(benchmark::State& state) {
    BenchEngine b;
    constexpr int kRoutines = 10'000;
    constexpr int kHolders = 100;
    for (int h = 0; h < kHolders; ++h) {
        auto* w = b.engine.CreateNode("waiter" + std::to_string(h))->AddComponent<BenchWaiter>();
        for (int r = 0; r < kRoutines / kHolders; ++r) w->StartRoutine(w->WaitLong(1e9 + r));
    }
    b.engine.StepFrames(10);
    if (b.engine.scheduler().RunningCount() != kRoutines) state.SkipWithError("routines did not all start");
    for (auto _ : state) b.engine.Step();
    state.counters["routines"] = static_cast<double>(b.engine.scheduler().RunningCount());
    state.counters["target_us"] = 20;
}
BENCHMARK(BM_Frame10kWaitingRoutines)->Unit(benchmark::kMicrosecond);

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Every node of the engine's active scene, in tree order.
std::vector<SceneNode*> AllNodes(Engine& engine) {
    std::vector<SceneNode*> nodes;
    SceneNode& root = engine.activeScene().root();
    for (size_t i = 0; i < root.ChildCount(); ++i) root.GetChild(i)->ForEachInHierarchy([&](SceneNode& n) { nodes.push_back(&n); });
    return nodes;
}

// Reads every node's world matrix and adds up one entry of each, so that no
// read can be left out. The sum is a local of its own: one whose address
// escapes to the optimizer's barrier may be changed by any store into a
// matrix, so the compiler keeps it in memory, and each read then waits on the
// last one's store and load of the sum, which times the sum and not the reads.
float ReadAll(const std::vector<SceneNode*>& nodes) {
    float sum = 0;
    for (const SceneNode* n : nodes) sum += n->localToWorldMatrix()[3][0];
    return sum;
}

// The large scene's frame followed by a read of every node's world matrix,
// against the same frame without reads in a second engine, in turns timed on
// this thread's own clock (a busy machine slows both alike): reports the ratio.
// Every group's root moves, so every matrix is new in every frame. The same with
// every node turned and scaled, and with the movers turning their nodes too, so
// that every column of every matrix is new.
void ReadEveryWorldMatrix(benchmark::State& state, Shape shape) {
    // Each scene is built while its engine is the current one; Step makes it current again.
    BenchEngine plain;
    BuildScene(plain.engine, shape);
    BenchEngine reading;
    BuildScene(reading.engine, shape);
    const std::vector<SceneNode*> nodes = AllNodes(reading.engine);
    plain.engine.StepFrames(10);
    reading.engine.StepFrames(10);
    double withoutReads = 0, withReads = 0;
    float sum = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        plain.engine.Step();
        const double t1 = ThreadSeconds();
        reading.engine.Step();
        sum += ReadAll(nodes);
        const double t2 = ThreadSeconds();
        withoutReads += t1 - t0;
        withReads += t2 - t1;
    }
    benchmark::DoNotOptimize(sum);
    const double frames = static_cast<double>(state.iterations());
    state.counters["nodes_read"] = static_cast<double>(nodes.size());
    state.counters["frame_us"] = withoutReads / frames * 1e6;
    state.counters["frame_and_reads_us"] = withReads / frames * 1e6;
    state.counters["ratio"] = withReads / withoutReads;
    state.counters["target_ratio"] = 5;
}
void BM_Frame10kNodesReadingEveryWorldMatrix(benchmark::State& state) { ReadEveryWorldMatrix(state, Shape::Placed); }
void BM_Frame10kRotatedNodesReadingEveryWorldMatrix(benchmark::State& state) {
    ReadEveryWorldMatrix(state, Shape::Rotated);
}
void BM_Frame10kTurningNodesReadingEveryWorldMatrix(benchmark::State& state) {
    ReadEveryWorldMatrix(state, Shape::Turning);
}
BENCHMARK(BM_Frame10kNodesReadingEveryWorldMatrix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame10kRotatedNodesReadingEveryWorldMatrix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame10kTurningNodesReadingEveryWorldMatrix)->Unit(benchmark::kMicrosecond);

// The same two frames counted in instructions, which a busy machine does not
// change (scripts/instructions world runs it under callgrind): a run of frames
// without reads and a run with them, each dumped on its own with its count.
// Instructions leave out what memory costs, so the timed ratio stays the goal.
void CountReadingEveryWorldMatrix(benchmark::State& state, Shape shape) {
    BenchEngine plain;
    BuildScene(plain.engine, shape);
    BenchEngine reading;
    BuildScene(reading.engine, shape);
    const std::vector<SceneNode*> nodes = AllNodes(reading.engine);
    plain.engine.StepFrames(10);
    reading.engine.StepFrames(10);
    for (const SceneNode* n : nodes) (void)n->localToWorldMatrix();
    float sum = 0;
    int frames = 0;
    for (auto _ : state) ++frames;
    // Named, so that the text outlives the request that reads it.
    const std::string plainName = "frames without reads " + std::to_string(frames);
    const std::string readingName = "frames with reads " + std::to_string(frames);
    CALLGRIND_ZERO_STATS;
    for (int i = 0; i < frames; ++i) plain.engine.Step();
    CALLGRIND_DUMP_STATS_AT(plainName.c_str());
    for (int i = 0; i < frames; ++i) {
        reading.engine.Step();
        sum += ReadAll(nodes);
    }
    CALLGRIND_DUMP_STATS_AT(readingName.c_str());
    benchmark::DoNotOptimize(sum);
    state.counters["nodes_read"] = static_cast<double>(nodes.size());
}
void BM_Frame10kNodesReadingEveryWorldMatrixCounted(benchmark::State& state) {
    CountReadingEveryWorldMatrix(state, Shape::Placed);
}
void BM_Frame10kRotatedNodesReadingEveryWorldMatrixCounted(benchmark::State& state) {
    CountReadingEveryWorldMatrix(state, Shape::Rotated);
}
void BM_Frame10kTurningNodesReadingEveryWorldMatrixCounted(benchmark::State& state) {
    CountReadingEveryWorldMatrix(state, Shape::Turning);
}
BENCHMARK(BM_Frame10kNodesReadingEveryWorldMatrixCounted)->Iterations(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame10kRotatedNodesReadingEveryWorldMatrixCounted)->Iterations(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame10kTurningNodesReadingEveryWorldMatrixCounted)->Iterations(60)->Unit(benchmark::kMicrosecond);

// Bytes held by a built 10,000-node scene (nodes, components, names, lists),
// counted through operator new; each iteration builds and destroys one.
void BM_Scene10kMemory(benchmark::State& state) {
    BenchEngine b;
    long long bytes = 0;
    for (auto _ : state) {
        const long long before = g_liveBytes.load();
        BuildScene(b.engine);
        b.engine.Step();
        bytes = g_liveBytes.load() - before;
        state.PauseTiming();
        ClearScene(b.engine);
        b.engine.Step();
        state.ResumeTiming();
    }
    state.counters["scene_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["bytes_per_node"] = static_cast<double>(bytes) / kNodes;
    state.counters["target_MB"] = 10;
}
BENCHMARK(BM_Scene10kMemory)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
