// Glitter deposition: spacing on the active part, finished parts ignored, the
// tint from the spray, and the distance index agreeing with the plain scan.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "flow/game_controller.h"
#include "flow/glitter_index.h"
#include "flow/level_manager.h"
#include "platform/render/particles.h"
#include "platform/physics/physics.h"
#include "platform/core/serialize.h"
#include "platform/core/pool.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Each test gets a fresh engine playing a one-level scene. The constructor writes the templates
// and the scene first, then makes the engine over that folder and loads the scene. The tests then
// call GenerateGlitterParticle with world points and judge it by the particle list of the part it
// should have fed.
class Glitter : public test::EngineTest {
protected:
    Glitter() {
        RegisterComponent<BoxCollider>();
        // Two overlapping 4×4 boxes, front faces at z = -0.1; the second starts inactive.
        assets_.Write("templates/levels/boxes.json", R"({"format": "shimmer/1", "nodes": [{"name": "Boxes",
            "components": [{"type": "LevelDetailScript", "_Parts": [{"_PieceParent": "@/Boxes/A"}, {"_PieceParent": "@/Boxes/B"}]}],
            "children": [
              {"name": "A", "layer": 8, "components": [{"type": "BoxCollider", "size": [4, 4, 0.2]}]},
              {"name": "B", "active": false, "components": [{"type": "BoxCollider", "size": [4, 4, 0.2]}]}]}]})");
        // The tint has to reach the emitters on the root and on Sparks. Plain carries no emitter,
        // so whatever walks the children must cope with a node that has none.
        assets_.Write("templates/glitter.json", R"({"format": "shimmer/1", "nodes": [{"name": "Glitter",
            "components": [{"type": "ParticleEmitter"}],
            "children": [{"name": "Sparks", "components": [{"type": "ParticleEmitter"}]},
                         {"name": "Plain"}]}]})");
        // The spray's two colours differ in every channel but alpha, so a swapped or skipped
        // channel shows up in the tint test. Layer 8 is both the active-piece layer and the only
        // one in the mask; finished parts go to layer 9 and so drop out of it.
        assets_.Write("scenes/Game.json", R"({"format": "shimmer/1", "nodes": [
            {"name": "Game", "components": [{"type": "GameController", "_ActivePieceLayer": 8, "_DonePieceLayer": 9,
              "_ActivePieceLayerMask": [8], "_MinGlitterParticleDist": 0.5, "glitterParticleOffset": [0, 0, -5],
              "_3DPool": "Glitter", "_GlittlerParticles": "templates/glitter.json", "_SprayParticle": "@/Spray:ParticleEmitter"}]},
            {"name": "Levels", "components": [{"type": "LevelManager", "_Levels": ["templates/levels/boxes.json"]}]},
            {"name": "Spray", "components": [{"type": "ParticleEmitter", "_PlayOnEnable": false,
              "_StartColor": {"mode": "TwoColors", "colorMin": [0, 0, 0, 1], "colorMax": [0.5, 0.25, 1, 1]}}]},
            {"name": "Pool", "components": [{"type": "ObjectPool", "_PoolName": "Glitter",
              "_Entries": [{"_Template": "templates/glitter.json", "_Preload": 4}]}]}]})");
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        Remake(desc);
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor. A failed load therefore shows here first, ahead of the
        // failures it causes in the test body.
        EXPECT_TRUE(engine().LoadSceneNow("Game")) << (log.lines().empty() ? "" : log.lines().back().text);
        Frames(1);
    }
    GameController& flow() { return *GameController::Instance; }
    // Returns the live list, so a size read after a later call includes what that call laid. There
    // is no bounds check: this level has parts 0 (A) and 1 (B) only.
    std::vector<Ref<SceneNode>>& laid(int part) { return flow()._CurrentLevelInfo->_Parts[static_cast<size_t>(part)]._GlitterParticles; }

    test::TempDir assets_;
};

TEST_F(Glitter, RubbingOneSpotLaysOneParticleAtTheHit) {
    for (int i = 0; i < 5; ++i) flow().GenerateGlitterParticle({1, 1, 0});
    ASSERT_EQ(laid(0).size(), 1u);
    // The point passed in has z = 0, the middle of the box. The box is 0.2 deep, so a z of -0.1
    // shows that the particle sits at the surface hit and not at the argument.
    const Vector3 p = laid(0)[0]->position();
    EXPECT_NEAR(p.x, 1, 1e-5);
    EXPECT_NEAR(p.y, 1, 1e-5);
    EXPECT_NEAR(p.z, -0.1, 1e-5) << "on the front face";
    EXPECT_TRUE(laid(0)[0]->activeInHierarchy());
}

TEST_F(Glitter, SpacingAtExactlyTheMinimumDistance) {
    flow().GenerateGlitterParticle({0, 0, 0});
    // 0.5 has an exact float value, so this really tests equality: the comparison that refuses a
    // particle must include the limit itself.
    flow().GenerateGlitterParticle({0.5f, 0, 0});
    EXPECT_EQ(laid(0).size(), 1u) << "exactly the distance away: refused";
    flow().GenerateGlitterParticle({0.5001f, 0, 0});
    EXPECT_EQ(laid(0).size(), 2u) << "slightly farther: laid";
    flow()._MinGlitterParticleDist = 0;
    // The list still ends with the particle at 0.5001, so this is distance 0 against limit 0,
    // refused by the same inclusive comparison. The next call is about 0.0001 away and passes.
    flow().GenerateGlitterParticle({0.5001f, 0, 0});
    EXPECT_EQ(laid(0).size(), 2u) << "with distance 0 only the very same point is refused";
    flow().GenerateGlitterParticle({0.5002f, 0, 0});
    EXPECT_EQ(laid(0).size(), 3u);
}

TEST_F(Glitter, MissesAndFinishedPartsLayNothing) {
    flow().GenerateGlitterParticle({10, 10, 0});  // off the piece
    EXPECT_TRUE(laid(0).empty());
    EXPECT_FALSE(flow()._Hit.collider) << "the last hit is kept, cleared on a miss";
    flow().GenerateGlitterParticle({1, 1, 0});
    flow().GoToNextPart();  // A is done (layer 9), B is active
    SceneNode* b = engine().activeScene().Find("Levels/Boxes/B");
    // B covers the same area as A, so while it is active this touch would land on B. Switching it
    // off leaves only A on layer 9, outside the mask, and the count of part 0 must stay at 1.
    b->SetActive(false);    // only the finished part is left under the brush
    flow().GenerateGlitterParticle({-1, -1, 0});
    EXPECT_EQ(laid(0).size(), 1u);
    EXPECT_TRUE(laid(1).empty());
    b->SetActive(true);
    // Only 0.1 from A's particle at (1, 1), well under the 0.5 spacing. It would be refused if the
    // spacing were checked against the lists of all parts.
    flow().GenerateGlitterParticle({1.1f, 1, 0});
    EXPECT_EQ(laid(1).size(), 1u) << "next to the previous part's glitter: only the new part's list counts";
    flow().GoToNextPart();
    // About 2.6 from B's only particle, so the spacing cannot be what refuses it; the reason has
    // to be that no part is active any more.
    flow().GenerateGlitterParticle({-1.5f, 1, 0});
    EXPECT_EQ(laid(1).size(), 1u) << "nothing once every part is finished";
}

TEST_F(Glitter, TintedFromTheSprayOnTheRootAndItsChildren) {
    flow().GenerateGlitterParticle({0, 0, 0});
    ASSERT_EQ(laid(0).size(), 1u);
    SceneNode& g = *laid(0)[0];
    for (SceneNode* n : {&g, g.Find("Sparks")}) {
        const ParticleColor& c = n->GetComponent<ParticleEmitter>()->startColor();
        EXPECT_EQ(c.mode, ParticleColorMode::TwoColors);
        // The lower colour becomes plain white whatever the spray holds; here the spray has black.
        EXPECT_EQ(c.colorMin, Color(1, 1, 1, 1));
        // The upper colour is the spray's times 1.2 in all four channels, with no clamp: 0.5 gives
        // 0.6, 0.25 gives 0.3, and blue and alpha go from 1 to 1.2.
        EXPECT_NEAR(c.colorMax.r, 0.6f, 1e-6);
        EXPECT_NEAR(c.colorMax.g, 0.3f, 1e-6);
        EXPECT_NEAR(c.colorMax.b, 1.2f, 1e-6);
        EXPECT_NEAR(c.colorMax.a, 1.2f, 1e-6);
    }
}

TEST_F(Glitter, ParticlesComeFromThePool) {
    auto* pool = Pools::Find("Glitter");
    ASSERT_NE(pool, nullptr);
    const SceneNode& tpl = *flow()._GlittlerParticles;
    const int before = pool->InstanceCount(tpl);
    // The x values run from -1.5 to 1.5 in steps of 0.6, all on the 4 wide box and farther apart
    // than 0.5, so none of the six is refused.
    for (int i = 0; i < 6; ++i) flow().GenerateGlitterParticle({-1.5f + i * 0.6f, 0, 0});
    EXPECT_EQ(laid(0).size(), 6u);
    // The level's start may already have made more than six instances, in which case the count
    // must not move. The maximum covers both that and a pool that has to grow.
    EXPECT_EQ(pool->InstanceCount(tpl), std::max(before, 6)) << "preloaded ones first, then the pool grows";
}

// The level's start makes room for all the glitter its parts can hold, so that
// laying it takes kept instances: nothing is built in the middle of play.
TEST_F(Glitter, TheLevelStartMakesRoomForTheGlitterItsPartsCanHold) {
    auto* pool = Pools::Find("Glitter");
    ASSERT_NE(pool, nullptr);
    const SceneNode& tpl = *flow()._GlittlerParticles;
    const int made = pool->InstanceCount(tpl);
    EXPECT_GT(made, 4) << "more than the 4 preloaded";
    // Part A (4 x 4, spacing 0.5) filled as densely as the spacing allows: a
    // triangular lattice a hair wider than the spacing.
    const float step = 0.501f;
    // Odd rows are shifted by half a step, and rows are 0.501 * 0.8661 = 0.434 apart, the factor
    // being just over sqrt(3) / 2. Neighbours in adjacent rows are then sqrt(0.2505² + 0.434²) =
    // 0.501 apart, still above 0.5. That gives 10 rows of 8 points. Twelve of the 80 lie right on
    // the box's edge, where a hit may go either way, so the check below asks for more than 60 and
    // not for an exact count.
    int row = 0;
    for (float y = -2.0f; y <= 2.0f; y += step * 0.8661f, ++row)
        for (float x = -2.0f + (row % 2) * step * 0.5f; x <= 2.0f; x += step) flow().GenerateGlitterParticle({x, y, 0});
    EXPECT_GT(laid(0).size(), 60u);
    EXPECT_EQ(pool->InstanceCount(tpl), made) << "no instance was made while laying";
}

// A part that moves carries the glitter laid on it: the spacing is kept between
// particles where they are now, not where they were laid.
TEST_F(Glitter, AMovingPartCarriesItsGlitterAndItsSpacing) {
    SceneNode* a = engine().activeScene().Find("Levels/Boxes/A");
    flow().GenerateGlitterParticle({1, 1, 0});
    ASSERT_EQ(laid(0).size(), 1u);
    EXPECT_EQ(laid(0)[0]->parent(), a);
    // A quarter turn takes (1, 1) to (-1, 1), and the shift then takes it to (-0.7, 1). The next
    // touch at (-0.5, 1) is 0.2 from there and is refused, while (1, 1) is now 1.7 away and free.
    // Both points are still on the turned square.
    a->SetLocalEulerAngles({0, 0, 90});
    a->SetLocalPosition({0.3f, 0, 0});
    const Vector3 moved = laid(0)[0]->position();
    EXPECT_NEAR(moved.x, -0.7f, 1e-5);
    EXPECT_NEAR(moved.y, 1, 1e-5);
    flow().GenerateGlitterParticle({-0.5f, 1, 0});
    EXPECT_EQ(laid(0).size(), 1u) << "next to where the particle is now: refused";
    flow().GenerateGlitterParticle({1, 1, 0});
    EXPECT_EQ(laid(0).size(), 2u) << "where it was laid is another spot of the part now";
}

// The index files particles in the frame of the node they are laid on; it must
// answer as the scan does while that node turns, moves, shrinks or is squashed
// under a turned parent (lengths then shrink unevenly).
TEST(GlitterIndex, AgreesWithTheScanWhileTheFrameMoves) {
    test::TempDir save;
    EngineDesc desc;
    desc.saveDir = save.path();
    desc.fixedFrameTime = 1.0 / 60;
    Engine engine(desc);
    struct Case {
        const char* what;
        Vector3 shift, turn;  // per round: added to the position, degrees added to the angles
        float grow;           // per round: the local scale multiplied by it
        Vector3 parentScale;
        float parentTurn;
    };
    // There are 50 rounds in a case, so the changes add up: shrinking ends near 0.22 of the
    // starting size, growing near 4.4 times. In the last case the frame's own 30 degrees sit under
    // a parent squashed in y, which gives a shear that no single scale factor describes.
    const Case cases[] = {
        {"sways", {0, 0, 0}, {0, 0, 3}, 1, {1, 1, 1}, 0},
        {"moves and turns", {0.05f, -0.03f, 0.01f}, {2, 5, 7}, 1, {1, 1, 1}, 0},
        {"shrinks", {0, 0, 0}, {0, 0, 1}, 0.97f, {1, 1, 1}, 0},
        {"grows", {0, 0, 0}, {0, 0, 1}, 1.03f, {1, 1, 1}, 0},
        {"squashed under a turned parent", {0, 0, 0}, {0, 0, 4}, 1, {1, 0.4f, 1}, 30},
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneNode* parent = engine.CreateNode("parent");
        parent->SetLocalScale(c.parentScale);
        parent->SetLocalRotation(glm::quat(glm::radians(Vector3(0, 0, c.parentTurn))));
        SceneNode* frame = engine.CreateNode("part");
        frame->SetParent(parent, false);
        frame->SetLocalRotation(glm::quat(glm::radians(Vector3(0, 0, c.parentTurn))));
        const float d = 0.2f;
        std::vector<Ref<SceneNode>> particles;
        // The index lives through the whole case and is never told of a new particle. It only sees
        // the vector it is passed, so it has to pick up the appended ones itself.
        GlitterIndex index;
        int near = 0;
        for (int step = 0; step < 2000; ++step) {
            if (step % 40 == 39) {
                frame->SetLocalPosition(frame->localPosition() + c.shift);
                frame->SetLocalRotation(frame->localRotation() * glm::quat(glm::radians(c.turn)));
                frame->SetLocalScale(frame->localScale() * c.grow);
            }
            Vector3 q(coord(rng), coord(rng), coord(rng) * 0.05f);
            if (!particles.empty() && step % 3 == 0) {
                const Vector3 at = particles[static_cast<size_t>(step) % particles.size()]->position();
                // Aims a thousandth inside the distance on odd steps and a thousandth outside on
                // even ones. The exact distance is avoided here, since positions that have gone
                // through the frame are rounded and could fall on either side.
                q = at + Vector3(step % 2 ? d * 0.999f : d * 1.001f, 0, 0);
            }
            const bool expected = AnyGlitterWithinScan(particles, q, d);
            ASSERT_EQ(index.AnyWithin(particles, q, d, frame), expected) << "step " << step;
            near += expected;
            // Laying only where nothing is near keeps the spacing as play does. Odd steps only
            // ask, so queries also come between additions.
            if (!expected && step % 2 == 0) {
                SceneNode* n = engine.CreateNode("p");
                n->SetPosition(q);
                // Keeps the world position just set, so the particle starts at the queried point
                // and from then on moves with the frame.
                n->SetParent(frame, true);
                particles.emplace_back(n);
            }
        }
        // Without this, an index that always answered no would pass whenever the random points
        // happened to stay apart.
        EXPECT_GT(near, 100) << "the cases near particles were exercised";
    }
}

// The result is the least factor by which the matrix can scale any length. With s as that factor,
// a world distance d spans at most d / s in the frame; at 0 a whole direction collapses and no
// such limit exists. The shear tells this apart from easier guesses: its shortest column has
// length 1 and its eigenvalues are all 1, yet some vectors shrink to 0.618.
TEST(GlitterIndex, SmallestStretch) {
    const struct {
        glm::mat3 m;
        float expected;
    } cases[] = {
        {glm::mat3(1.0f), 1},
        {glm::mat3(glm::quat(glm::radians(Vector3(10, 20, 30)))), 1},
        {glm::mat3(glm::scale(Matrix4(1.0f), Vector3(2, 0.5f, 3))), 0.5f},
        {glm::mat3(1, 0, 0, 1, 1, 0, 0, 0, 1), 0.618034f},  // a shear: (sqrt(5) - 1) / 2
        {glm::mat3(glm::scale(Matrix4(1.0f), Vector3(1, 0, 1))), 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(SmallestStretch(c.m), c.expected, 1e-5);
}

TEST(GlitterIndex, AgreesWithTheScanOnRandomInput) {
    test::TempDir save;
    EngineDesc desc;
    desc.saveDir = save.path();
    desc.fixedFrameTime = 1.0 / 60;
    Engine engine(desc);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-2, 2);
    for (float d : {0.0f, 0.05f, 0.3f, 1.0f}) {
        std::vector<Ref<SceneNode>> particles;
        GlitterIndex index;
        if (d == 0.3f) index.Reserve(40);  // room made ahead, then outgrown
        int agreeTrue = 0;
        for (int step = 0; step < 3000; ++step) {
            // The z is kept within ±0.1, so the points form a thin sheet, much like glitter on a
            // flat part.
            Vector3 q(coord(rng), coord(rng), coord(rng) * 0.05f);
            if (!particles.empty() && step % 3 == 0) {
                // Exactly the distance away from a particle along an axis, or on top of one.
                const Vector3 at = particles[static_cast<size_t>(step) % particles.size()]->position();
                q = step % 2 ? at + Vector3(d, 0, 0) : at;
            }
            const bool expected = AnyGlitterWithinScan(particles, q, d);
            // No frame is passed, so positions are compared in world space and even the exact
            // distance must give the same answer as the scan. For d = 0 that means only coinciding
            // points count as near.
            ASSERT_EQ(index.AnyWithin(particles, q, d), expected) << "d=" << d << " step=" << step;
            agreeTrue += expected;
            if (!expected && step % 2 == 0) {
                SceneNode* n = engine.CreateNode("p");
                n->SetPosition(q);
                particles.emplace_back(n);
            }
        }
        EXPECT_GT(agreeTrue, 100) << "the cases near particles were exercised";
    }
}

}  // namespace
}  // namespace shimmer
