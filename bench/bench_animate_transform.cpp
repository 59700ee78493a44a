// 1,000 running transform animations stepped once a frame: AnimateTransformFunctions
// routines (position, rotation and scale in turn, each with its own curve and
// length), against a baseline in the same run that does the same work from a
// plain Update: the same curves evaluated and the same local values written on
// the same nodes. Frames are 16 ms on both sides; the animations are long
// enough that none ends while measured.
//
//   ./bench/bench_animate_transform --benchmark_min_time=0.5
//
// Target: no heap allocation in a frame of running animations (the
// allocations counter, per frame, is 0) at a cost near the baseline's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/component_registry.h"
#include "common/bench_fixture.h"
#include "platform/core/engine.h"
#include "platform/core/scene_node.h"
#include "platform/core/serialize.h"
#include "common/counting_new.h"
#include "support/temp_dir.h"
#include "toolkit/animate_transform_functions.h"

namespace shimmer {
namespace {

constexpr int kAnimations = 1000;
constexpr double kFrame = 0.016;
constexpr int kCurves = 4;

// The designer's curves: a line, an ease in and out, an overshoot and a bounce back.
std::vector<AnimEasingCurve> Curves() {
    return {
        {"Linear", AnimationCurve::Linear(0, 0, 1, 1)},
        {"EaseInOut", AnimationCurve::EaseInOut(0, 0, 1, 1)},
        {"Overshoot", AnimationCurve({{0, 0, 0, 0}, {0.7f, 1.2f, 0, 0}, {1, 1, 0, 0}})},
        {"Back", AnimationCurve({{0, 0, -1, -1}, {0.3f, -0.1f, 0, 0}, {0.8f, 1.05f, 0, 0}, {1, 1, 0, 0}})},
    };
}

float Length(int i) { return 1000.0f + static_cast<float>(i % 97); }  // seconds: none ends while measured

// The baseline: the same curve and the same writes, from Update.
class PlainAnimation : public Component {
public:
    static constexpr const char* kTypeName = "PlainAnimation";
    AnimationCurve curve;
    TransformTypes which = TransformTypes::Position;
    Vector3 start{0.0f}, destination{1.0f};
    float time = 1, progress = 0;
    Quaternion from{1, 0, 0, 0}, to{1, 0, 0, 0};

    void Update() override {
        progress = std::min(1.0f, progress + (1.0f / time) * static_cast<float>(Engine::Current().deltaTime()));
        const float e = curve.Evaluate(progress);
        const float t = std::clamp(e, 0.0f, 1.0f);
        SceneNode& n = node();
        switch (which) {
            case TransformTypes::Position: n.SetLocalPosition(start + (destination - start) * t); break;
            case TransformTypes::Rotation: n.SetLocalRotation(NlerpRotation(from, to, e)); break;
            case TransformTypes::Scale: n.SetLocalScale(start + (destination - start) * t); break;
        }
    }
    template <class V>
    static void Fields(V&) {}
};

struct Fixture {
    test::TempDir save;
    std::unique_ptr<Engine> engine;

    explicit Fixture(bool routines) {
        RegisterAllComponents();
        RegisterComponent<PlainAnimation>();
        EngineDesc desc = bench::Desc(save.path(), true);
        desc.fixedFrameTime = kFrame;
        engine = std::make_unique<Engine>(desc);
        engine->Step();
        const std::vector<AnimEasingCurve> curves = Curves();
        auto* anim = engine->CreateNode("Anim")->AddComponent<AnimateTransformFunctions>();
        anim->animEasingCurves = curves;
        anim->animatingTransformCoroutines.reserve(kAnimations);
        for (int i = 0; i < kAnimations; ++i) {
            SceneNode* n = engine->CreateNode("N" + std::to_string(i));
            const auto which = static_cast<TransformTypes>(i % 3);
            const Vector3 start(static_cast<float>(i % 7), 1, 0), destination(5, static_cast<float>(i % 11), 90);
            const AnimEasingCurve& c = curves[static_cast<size_t>(i % kCurves)];
            if (routines) {
                anim->AnimateTransform(n, start, destination, Length(i), which, AnimAxis::Local, c.animEasingCurveName);
            } else {
                auto* p = n->AddComponent<PlainAnimation>();
                p->curve = c.animEasingCurve;
                p->which = which;
                p->start = start;
                p->destination = destination;
                p->time = Length(i);
                p->from = EulerToQuaternion(start);
                p->to = EulerToQuaternion(destination);
            }
        }
        for (int i = 0; i < 3; ++i) engine->Step();  // warm: every list at its size
    }
};

void Run(benchmark::State& state, bool routines) {
    Fixture f(routines);
    long frames = 0;
    const long before = bench::NewCount();
    for (auto _ : state) {
        f.engine->Step();
        ++frames;
    }
    const long allocations = bench::NewCount() - before;
    state.counters["allocations/frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["animations"] = kAnimations;
}

void BM_AnimateTransformRoutines(benchmark::State& state) { Run(state, true); }
void BM_AnimateTransformBaselinePlainUpdate(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_AnimateTransformRoutines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimateTransformBaselinePlainUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
