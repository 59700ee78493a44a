// CPU particles: emission over time, lifetimes, start colours, capacity and directions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/render/particles.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

class ParticlesTest : public test::EngineTest {
protected:
    // An emitter configured before its node is switched on (so play-on-enable sees the settings).
    ParticleEmitter* Make(const std::function<void(ParticleEmitter&)>& configure, Vector3 at = Vector3(0.0f)) {
        SceneNode* n = engine().CreateNode("fx");
        n->SetActive(false);
        // The position must be set before the node is switched on, because a burst leaves from the
        // node's position at that moment.
        n->SetPosition(at);
        ParticleEmitter* e = n->AddComponent<ParticleEmitter>();
        configure(*e);
        n->SetActive(true);
        return e;
    }
    // Copies the live particles into a list, so that a test can count and index them and keep them
    // after the emitter changes.
    static std::vector<ParticleSample> Particles(const ParticleEmitter& e) {
        std::vector<ParticleSample> out;
        e.ForEachParticle([&](const ParticleSample& p) { out.push_back(p); });
        return out;
    }
};

TEST_F(ParticlesTest, EmitsAtItsRateAtAFixedFrameTime) {
    // The expected counts are whole particles with the fraction left waiting: 30 a second for 31
    // frames is 15.5, so 15. A burst comes on top, as in 3 + 10 * 0.1 = 4. At 1000 a second each
    // frame owes 16.67, so dropping the fraction each frame would fall short of 1000.
    struct Case {
        float rate;
        int burst;
        int frames;  // of 1/60 s
        int expected;
    } cases[] = {
        {10, 0, 60, 10}, {10, 0, 30, 5}, {30, 0, 31, 15}, {7, 0, 180, 21}, {1000, 0, 60, 1000}, {0, 4, 60, 4}, {10, 3, 6, 4},
    };
    for (const Case& c : cases) {
        ParticleEmitter* e = Make([&](ParticleEmitter& p) {
            p._RateOverTime = c.rate;
            p._Burst = c.burst;
            // Lifetime, duration and capacity are all far beyond the longest case of 3 seconds and
            // the largest count of 1000, so only the rate and the burst decide the result.
            p._StartLifetime = 100;
            p._Duration = 100;
            p._MaxParticles = 5000;
        });
        Frames(c.frames);
        EXPECT_EQ(e->particleCount(), c.expected) << "rate " << c.rate << " burst " << c.burst << " frames " << c.frames;
        engine().Destroy(e->node());
        Frames(1);
    }
}

TEST_F(ParticlesTest, LiveCountHoldsRateTimesLifetimeAndAStoppedEmitterEmpties) {
    ParticleEmitter* e = Make([](ParticleEmitter& p) {
        p._RateOverTime = 10;
        p._StartLifetime = 1;
    });
    // Two seconds is twice the lifetime, so the count has settled: from now on one particle ends
    // for each one that starts.
    Frames(120);
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        ASSERT_EQ(e->particleCount(), 10) << "frame " << i;
    }
    e->Stop();
    // After half a second without emission only particles born in the last half second before the
    // stop remain, 10 * 0.5 = 5.
    Frames(30);
    EXPECT_EQ(e->particleCount(), 5) << "the live ones age out after a stop";
    // Together with the 30 above this is 61 frames, one more than the lifetime of a second, so the
    // youngest particle has ended too.
    Frames(31);
    EXPECT_EQ(e->particleCount(), 0);

    // A one-shot cycle stops emitting by itself; a zero time scale freezes everything.
    ParticleEmitter* once = Make([](ParticleEmitter& p) {
        p._RateOverTime = 60;
        p._Duration = 0.5f;
        p._Looping = false;
        p._StartLifetime = 10;
    });
    // The cycle lasts half of this second, which gives 60 * 0.5 = 30 particles. Their lifetime of
    // 10 seconds keeps them all alive for the count.
    Frames(60);
    EXPECT_FALSE(once->isPlaying());
    EXPECT_EQ(once->particleCount(), 30);
    engine().SetTimeScale(0);
    // Play starts a new cycle, but with no time passing it emits nothing, and the 30 particles
    // from the first cycle stay.
    once->Play();
    Frames(30);
    EXPECT_EQ(once->particleCount(), 30);
}

TEST_F(ParticlesTest, TwoColourDrawsLieBetweenTheTwoColours) {
    // Red and green fall from lo to hi while blue and alpha rise above 1, so clamping a channel to
    // 1 would break the equal fractions checked below.
    const Color lo(1, 1, 1, 1), hi(0.6f, 0.3f, 1.2f, 1.2f);
    ParticleEmitter* e = Make([&](ParticleEmitter& p) {
        p._StartColor = ParticleColor::Blend(lo, hi);
        p._Burst = 500;
        p._MaxParticles = 500;
        // With no rate, all particles come from the burst at switch-on, so they can be read
        // without running a frame.
        p._RateOverTime = 0;
    });
    const std::vector<ParticleSample> blended = Particles(*e);
    ASSERT_EQ(blended.size(), 500u);
    float tMin = 1, tMax = 0;
    for (const ParticleSample& p : blended) {
        // One blend position per particle: every channel sits at the same fraction of its span.
        const float t = (p.color.r - lo.r) / (hi.r - lo.r);
        // For example, red 0.8 gives -0.2 / -0.4 = 0.5, and the other channels must then be
        // halfway too: green 0.65, blue 1.1 and alpha 1.1.
        ASSERT_GE(t, 0.0f);
        ASSERT_LE(t, 1.0f);
        EXPECT_NEAR((p.color.g - lo.g) / (hi.g - lo.g), t, 1e-4f);
        EXPECT_NEAR((p.color.b - lo.b) / (hi.b - lo.b), t, 1e-4f);
        EXPECT_NEAR((p.color.a - lo.a) / (hi.a - lo.a), t, 1e-4f);
        tMin = std::min(tMin, t);
        tMax = std::max(tMax, t);
    }
    // Among 500 evenly spread draws, some fall within 0.05 of either end almost for certain. A
    // blend stuck near the middle would fail here.
    EXPECT_LT(tMin, 0.05f);
    EXPECT_GT(tMax, 0.95f);

    e->SetStartColor(ParticleColor::Single(Color(0.5f, 0.25f, 1, 1)));
    // The blended particles must go first, or they would be among those compared with the single
    // colour.
    e->Clear();
    e->Emit(20);
    const std::vector<ParticleSample> single = Particles(*e);
    ASSERT_EQ(single.size(), 20u) << "cleared ones are gone at once";
    for (const ParticleSample& p : single) EXPECT_EQ(p.color, Color(0.5f, 0.25f, 1, 1));
}

TEST_F(ParticlesTest, NeverHoldsMoreThanItsCapacity) {
    ParticleEmitter* e = Make([](ParticleEmitter& p) {
        p._MaxParticles = 50;
        p._RateOverTime = 1000;
        p._StartLifetime = 10;
        p._Burst = 80;
    });
    // The capacity already cuts the burst of 80 at switch-on, before a frame has run.
    EXPECT_EQ(e->particleCount(), 50);
    // Half a second at this rate offers 500 more, and with a lifetime of 10 seconds no place
    // becomes free for them.
    Frames(30);
    EXPECT_EQ(e->particleCount(), 50);
    EXPECT_EQ(e->capacity(), 50);
    e->Emit(1000);
    EXPECT_EQ(e->particleCount(), 50);
    // Disabling clears; the pooled effect starts afresh when switched on again.
    e->node().SetActive(false);
    EXPECT_EQ(e->particleCount(), 0);
    e->node().SetActive(true);
    // No frame has passed since the node came back on, so these 50 are a new burst.
    EXPECT_EQ(e->particleCount(), 50);
}

TEST_F(ParticlesTest, ParticlesLeaveTheNodesWorldPositionWithinTheShape) {
    SceneNode* parent = engine().CreateNode("parent");
    parent->SetPosition(Vector3(10, 0, 0));
    ParticleEmitter* cone = Make([](ParticleEmitter& p) {
        // An angle of 0 narrows the cone to a line, so every particle flies exactly along the
        // node's forward direction and one end point fits all.
        p._ConeAngle = 0;
        p._StartSpeed = 2;
        p._Burst = 20;
        p._RateOverTime = 0;
        p._StartLifetime = 10;
    });
    cone->node().SetParent(parent, false);
    cone->node().SetLocalPosition(Vector3(0, 1, 0));
    cone->node().SetLocalEulerAngles(Vector3(0, 90, 0));  // forward is now +x
    // The burst went off at the origin when the emitter was made, before it got its parent and
    // rotation. Those particles are dropped and new ones are emitted from the final place.
    cone->Clear();
    cone->Emit(20);
    Frames(30);  // half a second at speed 2
    const std::vector<ParticleSample> coned = Particles(*cone);
    ASSERT_EQ(coned.size(), 20u);
    for (const ParticleSample& p : coned) {
        // The parent's 10 plus 2 * 0.5 travelled gives 11. Ignoring the parent would give 1, and
        // ignoring the rotation would move the particles along z instead.
        EXPECT_NEAR(p.position.x, 11.0f, 1e-3f);
        EXPECT_NEAR(p.position.y, 1.0f, 1e-3f);
        EXPECT_NEAR(p.position.z, 0.0f, 1e-3f);
    }

    ParticleEmitter* sphere = Make([](ParticleEmitter& p) {
        p._Shape = EmitterShape::Sphere;
        p._Burst = 2000;
        p._MaxParticles = 2000;
        p._RateOverTime = 0;
        p._StartLifetime = 10;
    }, Vector3(0, 0, 5));
    Frames(60);  // one second at speed 1: every particle one unit from the centre
    const std::vector<ParticleSample> sphered = Particles(*sphere);
    ASSERT_EQ(sphered.size(), 2000u);
    Vector3 mean(0.0f);
    int behind = 0;
    for (const ParticleSample& p : sphered) {
        const Vector3 d = p.position - Vector3(0, 0, 5);
        EXPECT_NEAR(glm::length(d), 1.0f, 1e-3f);
        mean += d;
        behind += d.z < 0;
    }
    // The mean of 2000 random unit directions is typically about 0.02 long. Directions from only
    // half the sphere would give about 0.5.
    EXPECT_LT(glm::length(mean / float(sphered.size())), 0.1f) << "spread evenly around the centre";
    // About 1000 are expected behind the centre. The bound of 800 leaves ample room for chance,
    // yet fails if the sphere emits mostly forwards.
    EXPECT_GT(behind, 800);
}

TEST_F(ParticlesTest, EveryEmitterDrawsFromTheOneStoreByMaterial) {
    auto burst = [](int n) {
        // The count is captured by value, because the returned function runs after burst has
        // returned.
        return [n](ParticleEmitter& p) {
            p._Burst = n;
            p._RateOverTime = 0;
            p._StartLifetime = 10;
        };
    };
    ParticleEmitter* a = Make(burst(30));
    ParticleEmitter* b = Make(burst(20));
    ParticleEmitter* c = Make(burst(5));
    c->SetMaterial(4);
    ParticleStore& store = engine().GetSystem<ParticleEmitterSystem>()->store();
    // Returns the number of drawn particles of a material, or -1 if it has no view at all. A
    // result of 0 therefore means that the view is still listed but empty.
    auto countOf = [&](uint32_t material) {
        for (const ParticleView& v : store.Views())
            if (v.material == material) return v.count;
        return -1;
    };
    EXPECT_EQ(countOf(0), 50);
    EXPECT_EQ(countOf(4), 5) << "a material change takes the live particles along";
    // The totals must also hold after an update, not just right after the change of material.
    Frames(1);
    EXPECT_EQ(countOf(0), 50);

    // A disabled emitter's particles leave the drawing; a disabled one emits nothing.
    b->node().SetActive(false);
    // No frame runs between switching off and this check, so the 20 particles are gone as soon as
    // the views are asked for.
    EXPECT_EQ(countOf(0), 30);
    b->Emit(10);
    EXPECT_EQ(b->particleCount(), 0);
    EXPECT_EQ(countOf(0), 30);
    a->Clear();
    // New particles follow the changed material too: 5 that moved along and 3 new ones make the 8
    // below.
    c->Emit(3);
    EXPECT_EQ(countOf(0), 0);
    EXPECT_EQ(countOf(4), 8);
    EXPECT_EQ(engine().GetSystem<ParticleEmitterSystem>()->particleCount(), 8);
}

}  // namespace
}  // namespace shimmer
