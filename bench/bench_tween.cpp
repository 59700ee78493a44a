// 10,000 running tweens stepped once a frame, against tweeny stepping the same
// curves over the same values in the same run. Two cases: float values handed
// to a callback that stores them, and node positions written with
// SetLocalPosition. Every tween has its own curve (all 31 in turn), its own
// length (0.5 to 4 s) and its own ends; both sides start again at the end of
// each tween (ours: endless loops; tweeny: a seek back to 0), so every part of
// every curve is used. Frames are 16 ms on both sides.
//
//   taskset -c 2 ./bench/bench_tween --benchmark_min_time=0.5
//   valgrind --tool=callgrind ./bench/bench_tween --benchmark_filter=Counted   instructions per frame
//
// The Ratio benchmarks time both sides in turns on this thread's CPU clock, so
// a busy machine slows both alike, and report ours / tweeny.
#include <benchmark/benchmark.h>
#include <tweeny/tweeny.h>


#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/scene_node.h"
#include "platform/tween/tween.h"
#include "platform/tween/tween_system.h"
#include "common/callgrind.h"
#include "common/counting_new.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

constexpr int kTweens = 10000;
constexpr int kFrameMs = 16;
constexpr double kFrame = kFrameMs / 1000.0;
constexpr int kCurves = static_cast<int>(std::size(EnumNames<Ease>::entries));

using FloatTweeny = tweeny::tween<float>;
using PointTweeny = tweeny::tween<float, float, float>;

// tweeny's tween of the same curve: one case per curve, as its curves are types.
template <class Tw, class... V>
Tw Make(Ease e, int ms, const std::tuple<V...>& from, const std::tuple<V...>& to) {
    auto t = std::apply([](auto... v) { return tweeny::from(v...); }, from);
    std::apply([&t](auto... v) { t.to(v...); }, to);
    t.during(ms);
    using E = tweeny::easing;
    switch (e) {
        case Ease::Linear: t.via(E::linear); break;
        case Ease::InSine: t.via(E::sinusoidalIn); break;
        case Ease::OutSine: t.via(E::sinusoidalOut); break;
        case Ease::InOutSine: t.via(E::sinusoidalInOut); break;
        case Ease::InQuad: t.via(E::quadraticIn); break;
        case Ease::OutQuad: t.via(E::quadraticOut); break;
        case Ease::InOutQuad: t.via(E::quadraticInOut); break;
        case Ease::InCubic: t.via(E::cubicIn); break;
        case Ease::OutCubic: t.via(E::cubicOut); break;
        case Ease::InOutCubic: t.via(E::cubicInOut); break;
        case Ease::InQuart: t.via(E::quarticIn); break;
        case Ease::OutQuart: t.via(E::quarticOut); break;
        case Ease::InOutQuart: t.via(E::quarticInOut); break;
        case Ease::InQuint: t.via(E::quinticIn); break;
        case Ease::OutQuint: t.via(E::quinticOut); break;
        case Ease::InOutQuint: t.via(E::quinticInOut); break;
        case Ease::InExpo: t.via(E::exponentialIn); break;
        case Ease::OutExpo: t.via(E::exponentialOut); break;
        case Ease::InOutExpo: t.via(E::exponentialInOut); break;
        case Ease::InCirc: t.via(E::circularIn); break;
        case Ease::OutCirc: t.via(E::circularOut); break;
        case Ease::InOutCirc: t.via(E::circularInOut); break;
        case Ease::InBack: t.via(E::backIn); break;
        case Ease::OutBack: t.via(E::backOut); break;
        case Ease::InOutBack: t.via(E::backInOut); break;
        case Ease::InElastic: t.via(E::elasticIn); break;
        case Ease::OutElastic: t.via(E::elasticOut); break;
        case Ease::InOutElastic: t.via(E::elasticInOut); break;
        case Ease::InBounce: t.via(E::bounceIn); break;
        case Ease::OutBounce: t.via(E::bounceOut); break;
        case Ease::InOutBounce: t.via(E::bounceInOut); break;
    }
    return t;
}

template <class Tw>
void StepTweeny(std::vector<Tw>& tweens) {
    for (Tw& t : tweens) {
        if (t.progress() >= 1.0f) t.seek(0.0f, true);
        t.step(kFrameMs);
    }
}

// The same 10,000 tweens on both sides, made once; `nodes` picks the case.
struct Fixture {
    test::TempDir save;
    std::unique_ptr<Engine> engine;
    TweenSystem* system = nullptr;
    std::vector<SceneNode*> nodes;
    std::vector<float> ours, theirs;  // where the float cases store their values
    std::vector<FloatTweeny> floats;
    std::vector<PointTweeny> points;
    double clock = 0;

    explicit Fixture(bool moveNodes) {
        EngineDesc desc;
        desc.saveDir = save.path();
        desc.fixedFrameTime = kFrame;
        desc.seed = 1;
        engine = std::make_unique<Engine>(desc);
        system = engine->GetSystem<TweenSystem>();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> value(-100, 100);
        std::uniform_int_distribution<int> ms(500, 4000);
        ours.assign(kTweens, 0);
        theirs.assign(kTweens, 0);
        for (int i = 0; i < kTweens; ++i) {
            const Ease e = static_cast<Ease>(i % kCurves);
            const int length = ms(rng);
            const float seconds = static_cast<float>(length) / 1000.0f;
            if (moveNodes) {
                const Vector3 a(value(rng), value(rng), value(rng)), b(value(rng), value(rng), value(rng));
                SceneNode* mine = engine->CreateNode("ours");
                SceneNode* other = engine->CreateNode("tweeny");
                mine->SetLocalPosition(a);
                nodes.push_back(mine);
                Tween::LocalMoveTo(*mine, b, seconds).Easing(e).Loops(kEndless);
                PointTweeny t = Make<PointTweeny>(e, length, std::tuple(a.x, a.y, a.z), std::tuple(b.x, b.y, b.z));
                t.onStep([other](PointTweeny&, float x, float y, float z) {
                    other->SetLocalPosition({x, y, z});
                    return false;
                });
                points.push_back(std::move(t));
            } else {
                const float a = value(rng), b = value(rng);
                float* mine = &ours[static_cast<size_t>(i)];
                float* other = &theirs[static_cast<size_t>(i)];
                Tween::Float(nullptr, a, b, seconds, [mine](float v) { *mine = v; }).Easing(e).Loops(kEndless);
                FloatTweeny t = Make<FloatTweeny>(e, length, std::tuple(a), std::tuple(b));
                t.onStep([other](FloatTweeny&, float v) {
                    *other = v;
                    return false;
                });
                floats.push_back(std::move(t));
            }
        }
        // Warm both sides up: our first step reads the start values.
        for (int k = 0; k < 8; ++k) {
            StepOurs();
            StepTheirs();
        }
    }
    void StepOurs() {
        clock += kFrame;
        system->Advance(clock, clock);
    }
    void StepTheirs() {
        if (floats.empty()) StepTweeny(points);
        else StepTweeny(floats);
    }
};

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void Ours(benchmark::State& state, bool moveNodes) {
    Fixture f(moveNodes);
    const long before = bench::NewCount();
    for (auto _ : state) f.StepOurs();
    state.counters["allocs/frame"] =
        static_cast<double>(bench::NewCount() - before) / static_cast<double>(state.iterations());
    state.counters["tweens"] = Tween::PlayingCount();
}

void Tweeny(benchmark::State& state, bool moveNodes) {
    Fixture f(moveNodes);
    const long before = bench::NewCount();
    for (auto _ : state) f.StepTheirs();
    state.counters["allocs/frame"] =
        static_cast<double>(bench::NewCount() - before) / static_cast<double>(state.iterations());
}

void Ratio(benchmark::State& state, bool moveNodes) {
    Fixture f(moveNodes);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        f.StepTheirs();
        const double t1 = ThreadSeconds();
        f.StepOurs();
        const double t2 = ThreadSeconds();
        theirs += t1 - t0;
        ours += t2 - t1;
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["tweeny_us"] = theirs / frames * 1e6;
    state.counters["ours_us"] = ours / frames * 1e6;
    state.counters["ours/tweeny"] = ours / theirs;
}

// For callgrind: 120 frames of each side, dumped apart as "ours floats 120", "tweeny floats 120", ...
void Counted(benchmark::State& state, bool moveNodes) {
    Fixture f(moveNodes);
    constexpr int kFrames = 120;
    const std::string what = std::string(moveNodes ? " positions " : " floats ") + std::to_string(kFrames);
    const std::string ours = "ours" + what, theirs = "tweeny" + what;
    for (auto _ : state) {
        CALLGRIND_ZERO_STATS;
        for (int k = 0; k < kFrames; ++k) f.StepOurs();
        CALLGRIND_DUMP_STATS_AT(ours.c_str());
        for (int k = 0; k < kFrames; ++k) f.StepTheirs();
        CALLGRIND_DUMP_STATS_AT(theirs.c_str());
    }
}

BENCHMARK_CAPTURE(Ours, floats, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Tweeny, floats, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ratio, floats, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ours, positions, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Tweeny, positions, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ratio, positions, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Counted, floats, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Counted, positions, true)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
