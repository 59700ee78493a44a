// Physics::Raycast against the bare physics library on the same mesh, in the
// same run: a 10,082-triangle bumpy sheet and a real art part (a 256-segment
// heart). Both sides cast the same rays, of the same length, nearest hit only;
// ours also finds the layer, the triangle, the texture coordinate and the
// normal of the world triangle, and checks whether any node moved.
//
//   taskset -c 2 ./bench/bench_physics --benchmark_min_time=0.5
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "platform/render/art_part.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

constexpr float kRayLength = 20;  // from z = -10 through the sheet and beyond

// A sheet in the x/y plane facing -z, gently bumped so the tree has depth.
std::shared_ptr<Mesh> Sheet(int cells) {
    auto m = std::make_shared<Mesh>();
    const float size = 10;
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x) {
            const float px = size * (static_cast<float>(x) / cells - 0.5f);
            const float py = size * (static_cast<float>(y) / cells - 0.5f);
            m->positions.emplace_back(px, py, 0.1f * std::sin(px * 3) * std::cos(py * 2));
            m->uvs.emplace_back(static_cast<float>(x) / cells, static_cast<float>(y) / cells);
        }
    const auto row = static_cast<uint32_t>(cells + 1);
    for (uint32_t y = 0; y < static_cast<uint32_t>(cells); ++y)
        for (uint32_t x = 0; x < static_cast<uint32_t>(cells); ++x) {
            const uint32_t i = y * row + x;
            m->indices.insert(m->indices.end(), {i, i + row, i + 1, i + 1, i + row, i + row + 1});
        }
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

// The engine with one mesh collider on layer 8, and the same mesh in a bare world.
struct Fixture {
    test::TempDir save;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<const Mesh> mesh;
    std::vector<Ray> rays;

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btTriangleIndexVertexArray array;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    btCollisionObject object;

    explicit Fixture(bool heart) {
        EngineDesc desc;
        desc.saveDir = save.path();
        desc.fixedFrameTime = 1.0 / 60;
        desc.seed = 1;
        engine = std::make_unique<Engine>(desc);
        SceneNode* n = engine->CreateNode("Part");
        n->SetActive(false);
        n->SetLayer(8);
        if (heart) {
            auto* part = n->AddComponent<ArtPart>();
            part->_Shape = ArtShape::Heart;
            part->_Radius = 5;
            part->_Segments = 256;
            n->AddComponent<MeshCollider>();
        } else {
            n->AddComponent<MeshCollider>()->SetMesh(Sheet(71));
        }
        n->SetActive(true);
        mesh = n->GetComponent<MeshCollider>()->mesh();

        btIndexedMesh part;
        part.m_numTriangles = mesh->triangleCount();
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices.data());
        part.m_triangleIndexStride = 3 * sizeof(uint32_t);
        part.m_numVertices = mesh->vertexCount();
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->positions.data());
        part.m_vertexStride = sizeof(Vector3);
        array.addIndexedMesh(part, PHY_INTEGER);
        shape = std::make_unique<btBvhTriangleMeshShape>(&array, true);
        object.setCollisionShape(shape.get());
        world.addCollisionObject(&object, 1 << 8, btBroadphaseProxy::AllFilter);
        world.updateAabbs();

        // Rays over the part's box, most of them hitting it.
        std::mt19937 rng(7);
        const Bounds b = mesh->bounds;
        std::uniform_real_distribution<float> ux(b.min().x, b.max().x), uy(b.min().y, b.max().y);
        for (int i = 0; i < 4096; ++i) rays.push_back(Ray{{ux(rng), uy(rng), -10}, {0, 0, 1}});
    }
    ~Fixture() {
        world.removeCollisionObject(&object);
        engine.reset();
    }
};

void Ours(benchmark::State& state, bool heart, float length) {
    Fixture f(heart);
    RaycastHit hit;
    size_t i = 0, hits = 0;
    const LayerMask mask = LayerMask::Of({8});
    for (auto _ : state) {
        hits += Physics::Raycast(f.rays[i++ & 4095], length, mask, hit);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit%"] = 100.0 * static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.counters["triangles"] = f.mesh->triangleCount();
}

void Raw(benchmark::State& state, bool heart) {
    Fixture f(heart);
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = f.rays[i++ & 4095];
        const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
        const btVector3 to = from + btVector3(0, 0, kRayLength);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        cb.m_collisionFilterMask = 1 << 8;
        f.world.rayTest(from, to, cb);
        hits += cb.hasHit();
        benchmark::DoNotOptimize(cb.m_hitPointWorld);
    }
    state.counters["hit%"] = 100.0 * static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.counters["triangles"] = f.mesh->triangleCount();
}

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// 30 more parts about the scene, on another layer, and a brush node: the
// game's case, where the brush follows the finger between casts.
SceneNode* AddGameScene(Fixture& f) {
    for (int k = 0; k < 30; ++k) {
        SceneNode* n = f.engine->CreateNode("Other");
        n->SetActive(false);
        n->SetPosition({20.0f + 3 * k, 0, 0});
        n->SetLayer(9);
        n->AddComponent<ArtPart>()->_Shape = ArtShape::Star;
        n->AddComponent<MeshCollider>();
        n->SetActive(true);
    }
    return f.engine->CreateNode("Brush");
}

// Both sides in turns of 256 rays, timed on this thread's own clock, so that a
// busy machine slows both alike; reports ours / raw. With afterAMove the brush
// moves before each of our casts (and before each raw one, to be fair), so
// every cast first finds out what moved.
void Ratio(benchmark::State& state, bool heart, bool afterAMove) {
    Fixture f(heart);
    SceneNode* brush = afterAMove ? AddGameScene(f) : nullptr;
    RaycastHit hit;
    double raw = 0, ours = 0;
    size_t i = 0, rays = 0;
    const LayerMask mask = LayerMask::Of({8});
    for (auto _ : state) {
        const size_t first = i;
        double t0 = ThreadSeconds();
        for (int k = 0; k < 256; ++k) {
            const Ray& r = f.rays[i++ & 4095];
            if (brush) brush->SetPosition({static_cast<float>(i & 15), 0, -1});
            const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
            const btVector3 to = from + btVector3(0, 0, kRayLength);
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            cb.m_collisionFilterMask = 1 << 8;
            f.world.rayTest(from, to, cb);
            benchmark::DoNotOptimize(cb.m_hitPointWorld);
        }
        double t1 = ThreadSeconds();
        i = first;
        for (int k = 0; k < 256; ++k) {
            const Ray& r = f.rays[i++ & 4095];
            if (brush) brush->SetPosition({static_cast<float>(i & 15), 0, -1});
            Physics::Raycast(r, kRayLength, mask, hit);
            benchmark::DoNotOptimize(hit);
        }
        double t2 = ThreadSeconds();
        raw += t1 - t0;
        ours += t2 - t1;
        rays += 256;
    }
    state.counters["raw_ns"] = raw / static_cast<double>(rays) * 1e9;
    state.counters["ours_ns"] = ours / static_cast<double>(rays) * 1e9;
    state.counters["ours/raw"] = ours / raw;
    if (afterAMove) state.counters["target"] = 1.3;
}

// The game's case alone: something moved since the last cast.
void OursAfterAMove(benchmark::State& state) {
    Fixture f(true);
    SceneNode* brush = AddGameScene(f);
    RaycastHit hit;
    size_t i = 0;
    for (auto _ : state) {
        brush->SetPosition({static_cast<float>(i & 15), 0, -1});
        Physics::Raycast(f.rays[i++ & 4095], Physics::kInfinity, LayerMask::Of({8}), hit);
        benchmark::DoNotOptimize(hit);
    }
}

BENCHMARK_CAPTURE(Raw, Sheet10k, false);
BENCHMARK_CAPTURE(Ours, Sheet10k, false, kRayLength);
BENCHMARK_CAPTURE(Ours, Sheet10kUnlimited, false, Physics::kInfinity);
BENCHMARK_CAPTURE(Raw, HeartPart, true);
BENCHMARK_CAPTURE(Ours, HeartPart, true, kRayLength);
BENCHMARK_CAPTURE(Ours, HeartPartUnlimited, true, Physics::kInfinity);
BENCHMARK(OursAfterAMove);
BENCHMARK_CAPTURE(Ratio, Sheet10k, false, false);
BENCHMARK_CAPTURE(Ratio, HeartPart, true, false);
BENCHMARK_CAPTURE(Ratio, HeartPartAfterAMove, true, true);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
