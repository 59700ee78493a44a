// Lifetime helpers on pooled nodes: DespawnToPool, ReturnToPool, DestroyByTime.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/asset_store.h"
#include "platform/core/pool.h"
#include "support/engine_fixture.h"
#include "toolkit/despawn_to_pool.h"
#include "toolkit/destroy_by_time.h"
#include "toolkit/return_to_pool.h"

namespace shimmer {
namespace {

// Fixture with two pools: UIPool preloads one coin, while FX preloads nothing and hands out sparks
// whose ReturnToPool component comes from the template itself. Coins carry no such component, so
// the tests arm them by hand through ArmedCoin.
class PoolLifetime : public test::EngineTest {
protected:
    PoolLifetime() {
        assets_.Write("templates/coin.json", R"({"format": "shimmer/1", "nodes": [{"name": "Coin"}]})");
        assets_.Write("templates/spark.json", R"({"format": "shimmer/1", "nodes": [{"name": "Spark",
            "components": [{"type": "ReturnToPool", "_Pool": "FX"}]}]})");
        assets_.Write("scenes/Pools.json", R"({"format": "shimmer/1", "nodes": [
            {"name": "UIPool", "components": [{"type": "ObjectPool", "_PoolName": "UIPool",
              "_Entries": [{"_Template": "templates/coin.json", "_Preload": 1}]}]},
            {"name": "FX", "components": [{"type": "ObjectPool", "_PoolName": "FX",
              "_Entries": [{"_Template": "templates/spark.json"}]}]}]})");
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        // A fixed step makes RunFor count the same frames in each run. 0.69 s is 69 frames, just
        // short of a 0.7 s timer, and 0.02 s more passes it.
        desc.fixedFrameTime = 0.01;
        Remake(desc);
        EXPECT_TRUE(engine().LoadSceneNow("Pools"));
        coin = &engine().assets().Template("templates/coin.json");
    }
    // A coin from the pool armed the way the coin animations arm it.
    SceneNode* ArmedCoin(float time) {
        SceneNode* c = Pools::Spawn("UIPool", *coin, {0, 0, 0});
        // A reused coin still has the component from its earlier use, so adding one without
        // looking would stack a second timer on the node.
        auto* d = c->GetComponent<DespawnToPool>();
        if (!d) d = c->AddComponent<DespawnToPool>();
        d->_Time = time;
        d->_PoolName = "UIPool";
        // Initialize comes after _Time is set because the delay is fixed at this call. The pool
        // name is looked up only when the delay ends.
        d->Initialize();
        return c;
    }
    test::TempDir assets_;
    SceneNode* coin = nullptr;
};

TEST_F(PoolLifetime, ArmedCoinGoesBackAndIsReused) {
    SceneNode* c = ArmedCoin(0.7f);
    RunFor(0.69);
    EXPECT_TRUE(c->activeSelf());
    RunFor(0.02);
    EXPECT_FALSE(c->activeSelf()) << "back in its pool, inactive";
    SceneNode* again = ArmedCoin(0.7f);
    EXPECT_EQ(again, c) << "the pool hands out the same node";
    EXPECT_EQ(again->GetComponents<DespawnToPool>().size(), 1u) << "the kept component is re-armed";
}

// The returns fall due at 0.1 s and 0.5 s. By 0.15 s the first has put the coin back; by 0.55 s
// the second has fired on the same node, since neither going back nor being spawned again cancels
// it.
TEST_F(PoolLifetime, ArmingTwiceSchedulesTwoReturns) {
    SceneNode* c = ArmedCoin(0.1f);
    c->GetComponent<DespawnToPool>()->_Time = 0.5f;
    c->GetComponent<DespawnToPool>()->Initialize();
    RunFor(0.15);
    EXPECT_FALSE(c->activeSelf());
    // Spawned directly, not through ArmedCoin, so that only the return still pending can
    // deactivate it.
    ASSERT_EQ(Pools::Spawn("UIPool", *coin, {0, 0, 0}), c);
    RunFor(0.4);
    EXPECT_FALSE(c->activeSelf()) << "the second return still came";
    EXPECT_FALSE(log.Contains(LogLevel::Warning, "UIPool")) << "a second return is harmless";
}

TEST_F(PoolLifetime, ZeroTimesActAtTheFirstOpportunity) {
    SceneNode& spark = engine().assets().Template("templates/spark.json");
    SceneNode* s = Pools::Spawn("FX", spark, {0, 0, 0});
    ASSERT_TRUE(s->activeSelf());
    Frames(1);
    EXPECT_FALSE(s->activeSelf());
    EXPECT_EQ(Pools::Spawn("FX", spark, {0, 0, 0}), s) << "re-armed each time it is taken";
    Frames(1);
    EXPECT_FALSE(s->activeSelf());

    SceneNode* doomed = engine().CreateNode("doomed");
    // The Ref turns false once the node is destroyed, which the raw pointer could not show.
    Ref<SceneNode> ref = doomed;
    doomed->AddComponent<DestroyByTime>();
    Frames(1);
    EXPECT_FALSE(ref);
}

TEST_F(PoolLifetime, UnknownPoolIsAWarningNotACrash) {
    SceneNode* c = ArmedCoin(0.05f);
    // Renamed after arming, yet the warning names the new pool. With no pool to take it, the coin
    // stays active.
    c->GetComponent<DespawnToPool>()->_PoolName = "Nowhere";
    RunFor(0.1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Nowhere"));
    EXPECT_TRUE(c->activeSelf());
}

}  // namespace
}  // namespace shimmer
