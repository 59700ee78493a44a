// The shared particle store: owners, material sections, removal of finished
// particles and of released owners, growth, moves between sections.
#include "platform/render/particle_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace shimmer {
namespace {

// Appends `n` particles of `owner`: particle k starts at x = base + k, moves
// along +y at speed k and lives `life(k)` seconds.
template <class Life>
void Add(ParticleStore& store, int section, uint32_t owner, int n, float base, Life life) {
    const ParticleStore::Batch b = store.Append(section, owner, n);
    ASSERT_EQ(b.count, n);
    for (int k = 0; k < n; ++k) {
        b.x[k] = base + static_cast<float>(k);
        b.y[k] = 0;
        b.z[k] = 0;
        b.vx[k] = 0;
        b.vy[k] = static_cast<float>(k);
        b.vz[k] = 0;
        b.age[k] = 0;
        b.lifetime[k] = life(k);
        b.size[k] = 1;
        b.r[k] = b.g[k] = b.b[k] = b.a[k] = 1;
    }
}

std::vector<ParticleSample> Of(const ParticleStore& store, uint32_t owner, int section) {
    std::vector<ParticleSample> out;
    store.ForEachOf(owner, section, [&](const ParticleSample& p) { out.push_back(p); });
    return out;
}

TEST(ParticleStore, FinishedParticlesLeaveAndTheRestMoveOn) {
    // Lifetimes chosen so that deaths fall inside, across and at the ends of the
    // blocks the removal pass skips over: every third particle, and the last ones.
    ParticleStore store;
    const int s = store.SectionOf(0);
    const uint32_t a = store.Acquire(), b = store.Acquire();
    Add(store, s, a, 37, 0, [](int k) { return k % 3 == 0 || k >= 35 ? 0.1f : 10.0f; });
    Add(store, s, b, 5, 100, [](int) { return 10.0f; });
    store.Update(0.25f);

    EXPECT_EQ(store.CountOf(a), 37 - 13 - 1);  // k = 0, 3, ..., 36 and k = 35
    EXPECT_EQ(store.CountOf(b), 5);
    EXPECT_EQ(store.Count(), 28);
    std::map<float, ParticleSample> byStart;
    for (const ParticleSample& p : Of(store, a, s)) byStart[p.position.x] = p;
    ASSERT_EQ(byStart.size(), 23u);
    for (const auto& [x, p] : byStart) {
        const int k = static_cast<int>(x);
        EXPECT_TRUE(k % 3 != 0 && k < 35) << "particle " << k << " should have gone";
        EXPECT_FLOAT_EQ(p.position.y, 0.25f * static_cast<float>(k)) << "particle " << k;
        EXPECT_FLOAT_EQ(p.age, 0.25f);
    }
    for (const ParticleSample& p : Of(store, b, s)) EXPECT_GE(p.position.x, 100.0f) << "owners keep their own particles";

    // A frame of no time still ends the particles at their end, and moves nothing.
    Add(store, s, b, 1, 200, [](int) { return 0.0f; });
    store.Update(0);
    EXPECT_EQ(store.CountOf(b), 5);
}

TEST(ParticleStore, ReleasedOwnersVanishFromCountsAtOnceAndFromViewsAtTheSweep) {
    ParticleStore store;
    const int plain = store.SectionOf(0), bright = store.SectionOf(7);
    EXPECT_EQ(store.SectionOf(7), bright) << "one section per material";
    std::vector<uint32_t> owners;
    for (int i = 0; i < 1000; ++i) {
        owners.push_back(store.Acquire());
        Add(store, i % 2 ? bright : plain, owners.back(), 3, 10.0f * static_cast<float>(i), [](int) { return 5.0f; });
    }
    ASSERT_EQ(store.Count(), 3000);
    for (int i = 0; i < 1000; i += 4) store.Release(owners[static_cast<size_t>(i)]);  // a quarter, all plain ones
    EXPECT_EQ(store.Count(), 2250);

    const std::vector<ParticleView>& views = store.Views();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].material, 0u);
    EXPECT_EQ(views[0].count, 750);
    EXPECT_EQ(views[1].material, 7u);
    EXPECT_EQ(views[1].count, 1500);
    for (int i = 0; i < views[0].count; ++i) {
        const int owner = static_cast<int>(views[0].x[i]) / 10;
        EXPECT_EQ(owner % 4, 2) << "a particle of released owner " << owner << " is still drawn";
    }

    // Released slots come back for new owners, empty.
    const uint32_t again = store.Acquire();
    EXPECT_EQ(store.CountOf(again), 0);
}

TEST(ParticleStore, GrowingAndMovingKeepEveryValue) {
    ParticleStore store;
    const int from = store.SectionOf(0), to = store.SectionOf(3);
    const int start = store.CapacityOf(from);
    const uint32_t big = store.Acquire(), other = store.Acquire();
    Add(store, from, other, 10, -100, [](int) { return 9.0f; });
    Add(store, from, big, start + 100, 0, [](int) { return 9.0f; });
    EXPECT_GT(store.CapacityOf(from), start);
    std::vector<ParticleSample> all = Of(store, big, from);
    ASSERT_EQ(static_cast<int>(all.size()), start + 100);
    for (size_t k = 0; k < all.size(); ++k) EXPECT_EQ(all[k].position.x, static_cast<float>(k));

    store.Move(big, from, to);
    EXPECT_EQ(store.CountOf(big), start + 100);
    EXPECT_TRUE(Of(store, big, from).empty());
    std::vector<float> xs;
    for (const ParticleSample& p : Of(store, big, to)) xs.push_back(p.position.x);
    std::sort(xs.begin(), xs.end());
    ASSERT_EQ(static_cast<int>(xs.size()), start + 100);
    for (size_t k = 0; k < xs.size(); ++k) EXPECT_EQ(xs[k], static_cast<float>(k));
    EXPECT_EQ(Of(store, other, from).size(), 10u);
}

}  // namespace
}  // namespace shimmer
