// Object pools declared in a scene: preloading, spawning, reuse, growth and the
// warnings for nodes returned to the wrong pool.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/asset_store.h"
#include "platform/core/pool.h"
#include "platform/core/serialize.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// On the template: where the instance stood when it was switched on.
class SparkProbe : public Component {
public:
    static constexpr const char* kTypeName = "TestSparkProbe";
    int enables = 0;
    Vector3 enabledAt{0.0f};
    void OnEnable() override {
        ++enables;
        enabledAt = node().position();
    }
};

// Spawns from a pool in its own Awake, before the pool's node has been woken.
class EarlySpawner : public Component {
public:
    static constexpr const char* kTypeName = "TestEarlySpawner";
    Ref<SceneNode> _Template;
    std::string _Pool;
    static inline SceneNode* spawned = nullptr;
    void Awake() override { spawned = Pools::Spawn(_Pool, *_Template, Vector3(1, 2, 3)); }
    template <class V>
    static void Fields(V& v) {
        v("_Template", &EarlySpawner::_Template);
        v("_Pool", &EarlySpawner::_Pool);
    }
};

class PoolTest : public test::EngineTest {
protected:
    PoolTest() {
        RegisterComponent<SparkProbe>();
        RegisterComponent<EarlySpawner>();
        EarlySpawner::spawned = nullptr;
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        Remake(desc);
        assets_.Write("templates/spark.json", R"({"format": "shimmer/1", "nodes": [
            {"name": "Spark", "components": [{"type": "TestSparkProbe"}], "children": [{"name": "Glow"}]}]})");
        assets_.Write("templates/coin.json", R"({"format": "shimmer/1", "nodes": [{"name": "Coin"}]})");
        assets_.Write("scenes/Play.json", R"({"format": "shimmer/1", "name": "Play", "nodes": [
            {"name": "Spawner", "components": [{"type": "TestEarlySpawner", "_Template": "templates/spark.json", "_Pool": "FX"}]},
            {"name": "FX Pool", "position": [0, 5, 0], "components": [{"type": "ObjectPool", "_PoolName": "FX",
                "_Entries": [{"_Template": "templates/spark.json", "_Preload": 3}]}]},
            {"name": "UI Pool", "components": [{"type": "ObjectPool", "_PoolName": "UIPool",
                "_Entries": [{"_Template": "templates/coin.json"}]}]},
            {"name": "Holder"}
        ]})");
        EXPECT_TRUE(engine().LoadSceneNow("Play"));
        spark = &engine().assets().Template("templates/spark.json");
        coin = &engine().assets().Template("templates/coin.json");
        fx = Pools::Find("FX");
    }
    SceneNode* Node(const std::string& path) { return engine().activeScene().Find(path); }

    test::TempDir assets_;
    const SceneNode* spark = nullptr;
    const SceneNode* coin = nullptr;
    ObjectPool* fx = nullptr;
};

TEST_F(PoolTest, PreloadsInactiveInstancesUnderThePoolNode) {
    ASSERT_NE(fx, nullptr);
    // Three preloaded, one of them already taken by the spawner that asked before the pool woke.
    EXPECT_EQ(fx->InstanceCount(*spark), 3);
    EXPECT_EQ(fx->AvailableCount(*spark), 2);
    ASSERT_NE(EarlySpawner::spawned, nullptr);
    EXPECT_TRUE(EarlySpawner::spawned->activeInHierarchy());
    EXPECT_EQ(EarlySpawner::spawned->position(), Vector3(1, 2, 3));
    SceneNode* poolNode = Node("FX Pool");
    ASSERT_EQ(poolNode->ChildCount(), 3u);
    int inactive = 0;
    for (size_t i = 0; i < poolNode->ChildCount(); ++i) inactive += !poolNode->GetChild(i)->activeSelf();
    EXPECT_EQ(inactive, 2);
    EXPECT_EQ(poolNode->GetChild(0)->GetComponent<SparkProbe>()->enables + poolNode->GetChild(1)->GetComponent<SparkProbe>()->enables +
                  poolNode->GetChild(2)->GetComponent<SparkProbe>()->enables,
              1)
        << "preloaded instances are not switched on";
}

TEST_F(PoolTest, DespawnedInstanceIsTheNextOneSpawnedAndThePoolGrowsWhenEmpty) {
    SceneNode* a = Pools::Spawn("FX", *spark, Vector3(4, 0, 0));
    ASSERT_NE(a, nullptr);
    auto* probe = a->GetComponent<SparkProbe>();
    EXPECT_EQ(probe->enabledAt, Vector3(4, 0, 0)) << "placed before it is switched on";
    Pools::Despawn("FX", *a);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(fx->IsSpawned(*a));
    SceneNode* b = Pools::Spawn("FX", *spark, Vector3(7, 0, 0));
    EXPECT_EQ(b, a);
    EXPECT_EQ(probe->enables, 2);
    EXPECT_EQ(probe->enabledAt, Vector3(7, 0, 0));

    std::vector<SceneNode*> out;
    for (int i = 0; i < 5; ++i) out.push_back(Pools::Spawn("FX", *spark, Vector3(0.0f)));
    EXPECT_EQ(fx->InstanceCount(*spark), 7) << "3 preloaded, then 4 more for the 5 asked with one left";
    EXPECT_EQ(fx->AvailableCount(*spark), 0);
    for (SceneNode* n : out) Pools::Despawn("FX", *n);
    EXPECT_EQ(fx->AvailableCount(*spark), 5);
    for (const auto& l : log.lines()) ADD_FAILURE() << l.text;
}

TEST_F(PoolTest, ReserveMakesRoomAheadSoSpawnsTakeKeptInstances) {
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->Reserve(*spark, 1), 2) << "two are ready already: nothing is made";
    EXPECT_EQ(fx->InstanceCount(*spark), 3);
    EXPECT_EQ(Pools::Reserve("FX", *spark, 6), 6);
    EXPECT_EQ(fx->InstanceCount(*spark), 7);
    for (int i = 0; i < 6; ++i) ASSERT_NE(Pools::Spawn("FX", *spark, Vector3(0.0f)), nullptr);
    EXPECT_EQ(fx->InstanceCount(*spark), 7) << "the reserved ones were spawned; none was made";
    EXPECT_EQ(Pools::Reserve("NoSuchPool", *spark, 4), 0);
    for (const auto& l : log.lines()) ADD_FAILURE() << l.text;
}

TEST_F(PoolTest, InstanceLentToAParentComesBackToThePoolNode) {
    SceneNode* holder = Node("Holder");
    SceneNode* c = Pools::Spawn("UIPool", *coin, Vector3(10, 20, 0), Quaternion(1, 0, 0, 0), holder);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parent(), holder);
    Pools::Despawn("UIPool", *c);
    EXPECT_EQ(c->parent(), Node("UI Pool"));
    engine().Destroy(*holder);
    Frames(1);
    EXPECT_TRUE(c->IsAlive()) << "a despawned instance does not go with the parent it was lent to";
    EXPECT_EQ(Pools::Spawn("UIPool", *coin, Vector3(0.0f)), c);
}

TEST_F(PoolTest, WrongReturnsWarnAndLeaveTheNodeAlone) {
    SceneNode* s = Pools::Spawn("FX", *spark, Vector3(0.0f));
    SceneNode* stranger = engine().CreateNode("Stranger");
    struct Case {
        const char* pool;
        SceneNode* node;
        const char* warning;
    };
    const Case cases[] = {
        {"Nope", s, "no pool named \"Nope\""},
        {"UIPool", s, "did not come from pool \"UIPool\" (it came from pool \"FX\")"},
        {"FX", stranger, "(it came from no pool)"},
    };
    for (const Case& k : cases) {
        log.Clear();
        Pools::Despawn(k.pool, *k.node);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, k.warning)) << k.pool;
        EXPECT_TRUE(k.node->activeSelf()) << k.pool;
    }
    // Returning twice is harmless and quiet, and the instance is kept once.
    log.Clear();
    const int before = fx->AvailableCount(*spark);
    Pools::Despawn("FX", *s);
    Pools::Despawn("FX", *s);
    EXPECT_EQ(fx->AvailableCount(*spark), before + 1);
    EXPECT_EQ(log.lines().size(), 0u);
    // An unknown pool to spawn from: null, and one error however often it is asked.
    EXPECT_EQ(Pools::Spawn("Missing", *spark, Vector3(0.0f)), nullptr);
    EXPECT_EQ(Pools::Spawn("Missing", *spark, Vector3(0.0f)), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST_F(PoolTest, KeptInstanceDestroyedElsewhereIsReplaced) {
    SceneNode* a = Pools::Spawn("FX", *spark, Vector3(0.0f));
    Pools::Despawn("FX", *a);
    engine().Destroy(*a);
    Frames(1);
    SceneNode* b = Pools::Spawn("FX", *spark, Vector3(0.0f));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->IsAlive());
    EXPECT_TRUE(b->activeInHierarchy());
    // A template the pool does not declare is accepted, with a warning.
    log.Clear();
    EXPECT_NE(Pools::Spawn("FX", *coin, Vector3(0.0f)), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "not among its _Entries"));
}

}  // namespace
}  // namespace shimmer
