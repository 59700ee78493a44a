// Costs of the engine core that every frame pays, each beside its baseline in
// the same run:
//   - finding a system by type (GetSystem) against the hashed type-name lookup it replaced;
//   - raising an event and changing its list, against a copied list of
//     std::function (what the swipe lists were) and a copy-on-write shared list
//     (what the touch lists were);
//   - a frame of 1,000 routines waiting for the next frame, against resuming the
//     same coroutines by hand.
// Heap allocations are counted through the global operator new.
//
//   taskset -c 2 ./bench/bench_core --benchmark_min_time=0.5
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <coroutine>
#include <cstdlib>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/event.h"
#include "platform/core/routine.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "common/bench_fixture.h"
#include "common/counting_new.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

using bench::BenchEngine;

// Allocations per iteration, from a count taken before the loop.
void CountAllocations(benchmark::State& state, long long before) {
    state.counters["allocs_per_iter"] =
        static_cast<double>(bench::NewCount() - before) / static_cast<double>(state.iterations());
}

// ---- GetSystem ----

void BM_GetSystem(benchmark::State& state) {
    BenchEngine b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.engine.GetSystem<PhysicsSystem>());
        benchmark::DoNotOptimize(b.engine.GetSystem<InputSystem>());
    }
}
BENCHMARK(BM_GetSystem);

// Baseline: the map from type to system that GetSystem used to search.
void BM_GetSystem_HashedBaseline(benchmark::State& state) {
    BenchEngine b;
    std::unordered_map<std::type_index, EngineSystem*> index;
    index[std::type_index(typeid(PhysicsSystem))] = b.engine.GetSystem<PhysicsSystem>();
    index[std::type_index(typeid(InputSystem))] = b.engine.GetSystem<InputSystem>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.find(std::type_index(typeid(PhysicsSystem)))->second);
        benchmark::DoNotOptimize(index.find(std::type_index(typeid(InputSystem)))->second);
    }
}
BENCHMARK(BM_GetSystem_HashedBaseline);

// ---- events ----

struct Receiver {
    float sum = 0;
    void Hit(Vector3 p) { sum += p.x; }
};

constexpr int kHandlers = 3;  // the touch lists hold two or three brushes

void BM_EventRaise(benchmark::State& state) {
    Receiver r[kHandlers];
    Event<Vector3> e("Bench.OnTouch");
    for (Receiver& x : r) e.Subscribe(Event<Vector3>::Handler::Bind<&Receiver::Hit>(&x));
    const long long before = bench::NewCount();
    for (auto _ : state) e.Raise(Vector3(1, 2, 0));
    CountAllocations(state, before);
    benchmark::DoNotOptimize(r[0].sum);
}
BENCHMARK(BM_EventRaise);

// Baseline: a list of std::function copied before each raise, so a callback may change it.
void BM_EventRaise_CopiedFunctionsBaseline(benchmark::State& state) {
    Receiver r[kHandlers];
    std::vector<std::function<void(Vector3)>> list;
    for (Receiver& x : r) list.push_back([&x](Vector3 p) { x.Hit(p); });
    const long long before = bench::NewCount();
    for (auto _ : state) {
        const auto snapshot = list;
        for (const auto& f : snapshot) f(Vector3(1, 2, 0));
    }
    CountAllocations(state, before);
    benchmark::DoNotOptimize(r[0].sum);
}
BENCHMARK(BM_EventRaise_CopiedFunctionsBaseline);

// A brush enabled and disabled: one subscribe and one unsubscribe, once warm.
void BM_EventSubscribeUnsubscribe(benchmark::State& state) {
    Receiver r[kHandlers], brush;
    Event<Vector3> e("Bench.OnTouch");
    for (Receiver& x : r) e.Subscribe(Event<Vector3>::Handler::Bind<&Receiver::Hit>(&x));
    const auto h = Event<Vector3>::Handler::Bind<&Receiver::Hit>(&brush);
    e.Subscribe(h);
    e.Unsubscribe(h);  // warm
    const long long before = bench::NewCount();
    for (auto _ : state) {
        e.Subscribe(h);
        e.Unsubscribe(h);
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_EventSubscribeUnsubscribe);

// Baseline: a shared list replaced as a whole by compare-and-swap on every change.
void BM_EventSubscribeUnsubscribe_SharedListBaseline(benchmark::State& state) {
    using List = std::vector<Receiver*>;
    Receiver r[kHandlers], brush;
    std::atomic<std::shared_ptr<const List>> list(std::make_shared<const List>());
    auto change = [&](auto&& edit) {
        std::shared_ptr<const List> current = list.load();
        std::shared_ptr<const List> next;
        do {
            auto copy = std::make_shared<List>(*current);
            edit(*copy);
            next = std::move(copy);
        } while (!list.compare_exchange_weak(current, next));
    };
    for (Receiver& x : r) change([&](List& l) { l.push_back(&x); });
    const long long before = bench::NewCount();
    for (auto _ : state) {
        change([&](List& l) { l.push_back(&brush); });
        change([&](List& l) { std::erase(l, &brush); });
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_EventSubscribeUnsubscribe_SharedListBaseline);

// ---- routines waiting a frame ----

constexpr int kRoutines = 1'000;

class BenchTicker : public Component {
public:
    static constexpr const char* kTypeName = "BenchTicker";
    long long ticks = 0;
    Routine Tick() {
        for (;;) {
            ++ticks;
            co_await NextFrame();
        }
    }
};

void BM_Frame1kRoutinesEachFrame(benchmark::State& state) {
    BenchEngine b;
    for (int i = 0; i < 10; ++i) {
        auto* t = b.engine.CreateNode("ticker")->AddComponent<BenchTicker>();
        for (int r = 0; r < kRoutines / 10; ++r) t->StartRoutine(t->Tick());
    }
    b.engine.StepFrames(10);
    const long long before = bench::NewCount();
    for (auto _ : state) b.engine.Step();
    CountAllocations(state, before);
    state.counters["routines"] = static_cast<double>(b.engine.scheduler().RunningCount());
}
BENCHMARK(BM_Frame1kRoutinesEachFrame)->Unit(benchmark::kMicrosecond);

// Baseline: the same number of coroutines resumed by hand, no scheduler and no frame.
struct BareTask {
    struct promise_type {
        BareTask get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::abort(); }
    };
    std::coroutine_handle<promise_type> handle;
};

BareTask BareTick(long long& ticks) {
    for (;;) {
        ++ticks;
        co_await std::suspend_always{};
    }
}

void BM_Frame1kRoutinesEachFrame_BareResumeBaseline(benchmark::State& state) {
    long long ticks = 0;
    std::vector<std::coroutine_handle<BareTask::promise_type>> handles;
    for (int i = 0; i < kRoutines; ++i) handles.push_back(BareTick(ticks).handle);
    const long long before = bench::NewCount();
    for (auto _ : state)
        for (auto h : handles) h.resume();
    CountAllocations(state, before);
    for (auto h : handles) h.destroy();
    benchmark::DoNotOptimize(ticks);
}
BENCHMARK(BM_Frame1kRoutinesEachFrame_BareResumeBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
