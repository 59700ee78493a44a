// 1,000 motion components stepped once a frame, one per node, eleven kinds in
// turn: spins (Rotation, Rotator), holds (SetFixedRotation, WorldRotationLock,
// WorldPositionLock), LookAt, the pendulum, a running camera shake and the three
// looping tween sequences (AnimateObj, RotateObj, ScaleAnim). The baseline, in
// the same run, is one plain component whose single Update does the same
// arithmetic on the same kind of nodes: the same angle sums, look rotations,
// sines, random points and eased blends, written to the same properties.
// Frames are 16 ms on both sides; the sequences' steps are long enough that
// none ends while measured.
//
//   ./bench/bench_motion --benchmark_min_time=0.5
//
// Target: no heap allocation in a frame (the allocations counter, per frame,
// is 0) at a cost near the baseline's.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/component_registry.h"
#include "common/bench_fixture.h"
#include "platform/core/engine.h"
#include "platform/core/scene_node.h"
#include "platform/core/serialize.h"
#include "platform/services/random.h"
#include "platform/tween/ease.h"
#include "support/temp_dir.h"
#include "toolkit/camera_shake.h"
#include "toolkit/hold_transform.h"
#include "toolkit/spin_motion.h"
#include "toolkit/tween_motion.h"

// Every heap allocation of the program, to show that a warm frame makes none.
namespace {
std::atomic<long> g_allocations{0};
}
// Kept out of line: inlined, the compiler pairs malloc with operator delete and warns.
__attribute__((noinline)) void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace shimmer {
namespace {

constexpr int kComponents = 1000;
constexpr int kKinds = 11;
constexpr double kFrame = 0.016;
constexpr float kLong = 1000;  // seconds of a sequence step: none ends while measured

enum Kind { Spin, Turn, Fixed, RotLock, PosLock, Look, Swing, Shake, Move, Rotate, Scale };

Vector3 Place(int i) { return {static_cast<float>(i % 40) - 20, static_cast<float>(i / 40) - 12, 5}; }

// The baseline: what the components do, done for every node from one Update.
class PlainMotion : public Component {
public:
    static constexpr const char* kTypeName = "PlainMotion";

    struct Item {
        SceneNode* node = nullptr;
        Kind kind = Spin;
        Vector3 a{0.0f}, b{0.0f};  // start and target, or a captured value
        Quaternion from{1, 0, 0, 0}, to{1, 0, 0, 0};
        float clock = 0;
    };
    std::vector<Item> items;
    SceneNode* target = nullptr;

    void Update() override {
        const float dt = static_cast<float>(Engine::Current().deltaTime());
        for (Item& it : items) {
            SceneNode& n = *it.node;
            switch (it.kind) {
                case Spin: n.SetLocalRotation(n.localRotation() * EulerToQuaternion({0, 90 * dt, 0})); break;
                case Turn: n.SetEulerAngles(n.eulerAngles() + Vector3(0, 45, 10) * dt); break;
                case Fixed: n.SetEulerAngles(it.a); break;
                case RotLock: n.SetEulerAngles(it.a); break;
                case PosLock: {
                    const Vector3 current = n.position();
                    const Vector3 pos(current.x, it.a.y, current.z);
                    if (pos != current) n.SetPosition(pos);
                    break;
                }
                case Look: {
                    const Vector3 dir = glm::normalize(target->position() - n.position());
                    n.SetRotation(glm::quatLookAtLH(dir, Vector3(0, 1, 0)));
                    n.SetEulerAngles(n.eulerAngles() + Vector3(0, 10, 0));
                    break;
                }
                case Swing:
                    n.SetLocalEulerAngles({0, 0, 30 * std::sin(it.clock)});
                    it.clock += dt;
                    break;
                case Shake: {
                    Vector3 r;
                    do {
                        r = {Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f)};
                    } while (glm::dot(r, r) > 1.0f);
                    n.SetLocalPosition(it.a + r * 0.1f);
                    break;
                }
                case Move:
                case Scale: {
                    it.clock += dt;
                    const float e = EaseValue(it.kind == Move ? Ease::InOutSine : kDefaultEase, it.clock / kLong);
                    const Vector3 v = it.a + (it.b - it.a) * e;
                    if (it.kind == Move) n.SetLocalPosition(v);
                    else n.SetLocalScale(v);
                    break;
                }
                case Rotate:
                    it.clock += dt;
                    n.SetLocalRotation(NlerpRotation(it.from, it.to, EaseValue(Ease::InOutSine, it.clock / kLong)));
                    break;
            }
        }
    }
    template <class V>
    static void Fields(V&) {}
};

struct Fixture {
    test::TempDir save;
    std::unique_ptr<Engine> engine;

    explicit Fixture(bool components) {
        RegisterAllComponents();
        RegisterComponent<PlainMotion>();
        EngineDesc desc = bench::Desc(save.path(), true);
        desc.fixedFrameTime = kFrame;
        engine = std::make_unique<Engine>(desc);
        engine->Step();
        SceneNode* target = engine->CreateNode("Target");
        target->SetLocalPosition({0, 0, -10});
        PlainMotion* plain = components ? nullptr : engine->CreateNode("Plain")->AddComponent<PlainMotion>();
        if (plain) {
            plain->target = target;
            plain->items.reserve(kComponents);
        }
        for (int i = 0; i < kComponents; ++i) {
            SceneNode* n = engine->CreateNode("N" + std::to_string(i));
            n->SetLocalPosition(Place(i));
            const auto kind = static_cast<Kind>(i % kKinds);
            if (plain) {
                PlainMotion::Item it{n, kind};
                it.a = kind == Fixed ? Vector3(10, 20, 30) : kind == PosLock || kind == Shake || kind == Move ? Place(i)
                       : kind == Scale ? Vector3(1.0f) : Vector3(0.0f);
                it.b = kind == Move ? Place(i) + Vector3(0, 2, 0) : Vector3(1.5f);
                it.to = EulerToQuaternion({0, 180, 0});
                plain->items.push_back(it);
                continue;
            }
            n->SetActive(false);  // fields first, then the moments, as a loaded scene does
            switch (kind) {
                case Spin: n->AddComponent<Rotation>()->speed = 90; break;
                case Turn: n->AddComponent<Rotator>()->_Speed = {0, 45, 10}; break;
                case Fixed: n->AddComponent<SetFixedRotation>()->_FixedRotation = {10, 20, 30}; break;
                case RotLock: n->AddComponent<WorldRotationLock>(); break;
                case PosLock: n->AddComponent<WorldPositionLock>()->Y = true; break;
                case Look: {
                    auto* look = n->AddComponent<LookAt>();
                    look->_Target = target;
                    look->offset = {0, 10, 0};
                    break;
                }
                case Swing: n->AddComponent<HarmonicMotion>()->pivot = n; break;
                case Shake: {
                    auto* shake = n->AddComponent<CameraShake>();
                    shake->shakeAmount = 0.1f;
                    shake->decreaseFactor = 0;  // shakes for ever
                    shake->shakeDuration = 1;
                    break;
                }
                case Move:
                    n->AddComponent<AnimateObj>()->_Steps = {{Ease::InOutSine, kLong, Place(i) + Vector3(0, 2, 0)},
                                                             {Ease::InOutSine, kLong, Place(i)}};
                    break;
                case Rotate:
                    n->AddComponent<RotateObj>()->_Steps = {{Ease::InOutSine, kLong, {0, 180, 0}},
                                                            {Ease::InOutSine, kLong, {0, 0, 0}}};
                    break;
                case Scale:
                    n->AddComponent<ScaleAnim>()->scaleList = {{Vector3(1.5f), kLong}, {Vector3(1.0f), kLong}};
                    break;
            }
            n->SetActive(true);
        }
        for (int i = 0; i < 3; ++i) engine->Step();  // warm: every list at its size
    }
};

void Run(benchmark::State& state, bool components) {
    Fixture f(components);
    long frames = 0;
    const long before = g_allocations.load();
    for (auto _ : state) {
        f.engine->Step();
        ++frames;
    }
    const long allocations = g_allocations.load() - before;
    state.counters["allocations/frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["components"] = kComponents;
}

void BM_MotionComponents(benchmark::State& state) { Run(state, true); }
void BM_MotionBaselinePlainUpdate(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_MotionComponents)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MotionBaselinePlainUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
