// Physics: casts against layer masks, hits on art parts, transform sync,
// triggers with tags, kinematic and dynamic bodies, collider bounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/render/art_part.h"
#include "platform/core/asset_store.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/core/serialize.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

constexpr int kActive = 8;
constexpr int kDone = 9;

// Pushes "<own node>:<other's tag>" for every trigger contact it is told about.
std::vector<std::string> g_triggers;

class TriggerRecorder : public Component {
public:
    static constexpr const char* kTypeName = "TestTriggerRecorder";
    void OnTriggerEnter(Collider& other) override { g_triggers.push_back(node().name() + ":" + other.node().tag()); }
};

// Adds an acceleration every physics step, the way a gravity helper would.
class Accelerate : public Component {
public:
    static constexpr const char* kTypeName = "TestAccelerate";
    Vector3 acceleration{0.0f};
    ForceMode mode = ForceMode::Acceleration;
    void FixedUpdate() override { GetComponent<Rigidbody>()->AddForce(acceleration, mode); }
};

int g_collected = 0;

// A coin that collects itself on the first "Player" and destroys its node at once.
class Collect : public Component {
public:
    static constexpr const char* kTypeName = "TestCollect";
    void OnTriggerEnter(Collider& other) override {
        if (!other.node().CompareTag("Player")) return;
        ++g_collected;
        Engine::Current().DestroyImmediate(node());
    }
};

class PhysicsTest : public test::EngineTest {
protected:
    PhysicsTest() : EngineTest(0.02) {
        RegisterComponent<TriggerRecorder>();
        RegisterComponent<Accelerate>();
        RegisterComponent<Collect>();
        g_triggers.clear();
        g_collected = 0;
    }

    // A node that wakes up only when Done() is called, as a loaded scene's nodes
    // do: their fields are set first.
    SceneNode* Node(const std::string& name, Vector3 pos = Vector3(0.0f)) {
        SceneNode* n = engine().CreateNode(name);
        n->SetActive(false);
        n->SetPosition(pos);
        pending_.push_back(n);
        return n;
    }
    void Done() {
        for (SceneNode* n : pending_) n->SetActive(true);
        pending_.clear();
    }

    SceneNode* Part(const std::string& name, Vector3 pos, int layer, float radius = 1.0f) {
        SceneNode* n = Node(name, pos);
        n->SetLayer(layer);
        auto* part = n->AddComponent<ArtPart>();
        part->_Radius = radius;
        part->_Depth = 0.2f;
        n->AddComponent<MeshCollider>();
        Done();
        return n;
    }

    SceneNode* Box(const std::string& name, Vector3 pos, Vector3 size = Vector3(1.0f)) {
        SceneNode* n = Node(name, pos);
        n->AddComponent<BoxCollider>()->size = size;
        Done();
        return n;
    }

    static bool Cast(Vector3 origin, Vector3 dir, LayerMask mask, RaycastHit& hit, float dist = Physics::kInfinity) {
        return Physics::Raycast(Ray{origin, dir}, dist, mask, hit);
    }

    std::vector<SceneNode*> pending_;
};

TEST_F(PhysicsTest, CastsSeeOnlyTheMaskedLayersAndFollowLayerChanges) {
    SceneNode* active = Part("Active", {0, 0, 0}, kActive);
    SceneNode* behind = Part("Behind", {0, 0, 3}, kDone, 2.0f);
    SceneNode* wall = Box("Wall", {0, 0, 10}, {10, 10, 1});
    RaycastHit hit;
    const Vector3 from(0.3f, 0.2f, -10), fwd(0, 0, 1);

    ASSERT_TRUE(Cast(from, fwd, LayerMask::Of({kActive}), hit));
    EXPECT_EQ(hit.node(), active);
    EXPECT_NEAR(hit.distance, 9.9f, 1e-4);  // the front face is at z = -depth / 2
    EXPECT_NEAR(hit.point.z, -0.1f, 1e-4);
    EXPECT_TRUE(Cast(from, fwd, LayerMask::Of({kDone}), hit));
    EXPECT_EQ(hit.node(), behind);
    EXPECT_TRUE(Cast(from, fwd, LayerMask::Of({0}), hit));
    EXPECT_EQ(hit.node(), wall);

    // A finished part moved to the done layer is no longer hit on the active layer,
    // at once, without a physics step in between.
    active->SetLayer(kDone);
    EXPECT_FALSE(Cast(from, fwd, LayerMask::Of({kActive}), hit));
    EXPECT_EQ(hit.collider, nullptr) << "a miss leaves the hit cleared";
    EXPECT_EQ(hit.triangleIndex, -1);
    ASSERT_TRUE(Cast(from, fwd, LayerMask::Of({kDone}), hit));
    EXPECT_EQ(hit.node(), active) << "the nearer of the two done parts";

    // Switched-off, disabled and destroyed colliders take no part.
    active->SetActive(false);
    ASSERT_TRUE(Cast(from, fwd, LayerMask::Of({kDone}), hit));
    EXPECT_EQ(hit.node(), behind);
    behind->GetComponent<MeshCollider>()->SetEnabled(false);
    EXPECT_FALSE(Cast(from, fwd, LayerMask::Of({kDone}), hit));
    behind->GetComponent<MeshCollider>()->SetEnabled(true);
    EXPECT_TRUE(Cast(from, fwd, LayerMask::Of({kDone}), hit));
    engine().DestroyImmediate(*behind);
    EXPECT_FALSE(Cast(from, fwd, LayerMask::Of({kDone}), hit));
    EXPECT_TRUE(Cast(from, fwd, LayerMask::All(), hit));
    EXPECT_EQ(hit.node(), wall);
}

TEST_F(PhysicsTest, CastLengthAndBadRays) {
    SceneNode* far = Box("Far", {0, 0, 5000});
    RaycastHit hit;
    EXPECT_TRUE(Cast({0, 0, 0}, {0, 0, 1}, LayerMask::All(), hit)) << "unlimited length reaches far away";
    EXPECT_NEAR(hit.distance, 4999.5f, 1e-2);
    EXPECT_EQ(hit.node(), far);
    EXPECT_TRUE(Cast({0, 0, 0}, {0, 0, 2}, LayerMask::All(), hit, 5000)) << "the direction need not be unit length";
    EXPECT_NEAR(hit.distance, 4999.5f, 1e-2);
    EXPECT_FALSE(Cast({0, 0, 0}, {0, 0, 1}, LayerMask::All(), hit, 4000));
    EXPECT_FALSE(Cast({0, 0, 0}, {0, 0, -1}, LayerMask::All(), hit));
    EXPECT_FALSE(Cast({0, 0, 0}, {0, 0, 0}, LayerMask::All(), hit));
    EXPECT_FALSE(Cast({NAN, 0, 0}, {0, 0, 1}, LayerMask::All(), hit));
    EXPECT_FALSE(Cast({0, 0, 0}, {0, 0, 1}, LayerMask::All(), hit, 0));
    EXPECT_FALSE(Cast({0, 0, 0}, {0, 0, 1}, LayerMask(), hit));
    EXPECT_EQ(hit.collider, nullptr);
}

TEST_F(PhysicsTest, HitOnAnArtPartGivesTriangleAndTextureCoordinate) {
    SceneNode* n = Part("Part", {1, 2, 0}, kActive);
    auto* part = n->GetComponent<ArtPart>();
    RaycastHit hit;
    // Local (0.5, -0.25) on a circle of radius 1: uv = ((0.5 + 1) / 2, (-0.25 + 1) / 2).
    ASSERT_TRUE(Cast({1.5f, 1.75f, -5}, {0, 0, 1}, LayerMask::Of({kActive}), hit));
    EXPECT_GE(hit.triangleIndex, 0);
    EXPECT_LT(hit.triangleIndex, part->frontTriangleCount()) << "a hit from the camera side lands on the front face";
    EXPECT_NEAR(hit.textureCoord.x, 0.75f, 1e-4);
    EXPECT_NEAR(hit.textureCoord.y, 0.375f, 1e-4);
    EXPECT_NEAR(hit.normal.z, -1, 1e-5);
    EXPECT_NEAR(hit.barycentricCoordinate.x + hit.barycentricCoordinate.y + hit.barycentricCoordinate.z, 1, 1e-5);

    // From behind: the back face, the same spot in texture space, the normal towards the ray.
    ASSERT_TRUE(Cast({1.5f, 1.75f, 5}, {0, 0, -1}, LayerMask::Of({kActive}), hit));
    EXPECT_GE(hit.triangleIndex, part->frontTriangleCount());
    EXPECT_LT(hit.triangleIndex, 2 * part->frontTriangleCount());
    EXPECT_NEAR(hit.textureCoord.x, 0.75f, 1e-4);
    EXPECT_NEAR(hit.normal.z, 1, 1e-5);

    // Scaled unevenly and turned about z: the mapping stays on the part's own surface.
    n->SetLocalScale({2, 1, 1});
    n->SetLocalEulerAngles({0, 0, 90});
    // Local (0.5, -0.25) is now at world (1, 2) + rot90(1.0, -0.25) = (1.25, 3.0).
    ASSERT_TRUE(Cast({1.25f, 3.0f, -5}, {0, 0, 1}, LayerMask::Of({kActive}), hit));
    EXPECT_NEAR(hit.textureCoord.x, 0.75f, 1e-3);
    EXPECT_NEAR(hit.textureCoord.y, 0.375f, 1e-3);

    // Boxes and spheres carry no triangle or texture coordinate.
    Box("Box", {20, 0, 0});
    ASSERT_TRUE(Cast({20, 0, -5}, {0, 0, 1}, LayerMask::All(), hit));
    EXPECT_EQ(hit.triangleIndex, -1);
    EXPECT_EQ(hit.textureCoord, Vector2(0.0f));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3);
    EXPECT_NEAR(hit.normal.z, -1, 1e-3);
    SceneNode* ball = Node("Ball", {30, 0, 0});
    ball->AddComponent<SphereCollider>()->radius = 2;
    Done();
    ASSERT_TRUE(Cast({30, 0, -5}, {0, 0, 1}, LayerMask::All(), hit));
    EXPECT_NEAR(hit.distance, 3.0f, 1e-3);
    EXPECT_EQ(hit.triangleIndex, -1);
}

TEST_F(PhysicsTest, NodesAreCopiedBeforeEveryCastAndOnlyWhenSomethingMoved) {
    SceneNode* box = Box("Box", {0, 0, 0});
    RaycastHit hit;
    auto& physics = *engine().GetSystem<PhysicsSystem>();
    ASSERT_TRUE(Cast({0, 0, -5}, {0, 0, 1}, LayerMask::All(), hit));
    const uint64_t syncs = physics.transformSyncCount();
    for (int i = 0; i < 5; ++i) Cast({0, 0, -5}, {0, 0, 1}, LayerMask::All(), hit);
    Frames(3);
    EXPECT_EQ(physics.transformSyncCount(), syncs) << "nothing moved, nothing copied";
    SceneNode* brush = engine().CreateNode("Brush");  // no collider at or below it
    brush->CreateChild("Tip");
    for (int i = 0; i < 3; ++i) {
        brush->SetPosition({static_cast<float>(i), 0, 0});
        ASSERT_TRUE(Cast({0, 0, -5}, {0, 0, 1}, LayerMask::All(), hit));
    }
    EXPECT_EQ(physics.transformSyncCount(), syncs) << "only colliders that moved are copied";

    box->SetPosition({3, 0, 0});  // no frame in between
    EXPECT_FALSE(Cast({0, 0, -5}, {0, 0, 1}, LayerMask::All(), hit));
    EXPECT_TRUE(Cast({3, 0, -5}, {0, 0, 1}, LayerMask::All(), hit));
    EXPECT_EQ(physics.transformSyncCount(), syncs + 1);
    // A parent's move carries its child's collider along.
    SceneNode* parent = engine().CreateNode("Parent");
    box->SetParent(parent);
    EXPECT_TRUE(Cast({3, 0, -5}, {0, 0, 1}, LayerMask::All(), hit)) << "the world position stays";
    parent->SetPosition({0, 10, 0});
    EXPECT_TRUE(Cast({3, 10, -5}, {0, 0, 1}, LayerMask::All(), hit));
    EXPECT_EQ(hit.node(), box);
    // A resized box through its setter.
    box->GetComponent<BoxCollider>()->SetSize({1, 1, 4});
    ASSERT_TRUE(Cast({3, 10, -5}, {0, 0, 1}, LayerMask::All(), hit));
    EXPECT_NEAR(hit.distance, 3.0f, 1e-3);
}

TEST_F(PhysicsTest, TriggersReportEntriesOnBothNodesWithTheOtherTag) {
    SceneNode* coin = Node("Coin");
    coin->SetTag("Coin");
    coin->AddComponent<SphereCollider>()->isTrigger = true;
    coin->AddComponent<TriggerRecorder>();
    Done();

    auto mover = [&](const std::string& name, const std::string& tag, Vector3 pos) {
        SceneNode* n = Node(name, pos);
        n->SetTag(tag);
        n->AddComponent<BoxCollider>()->size = Vector3(0.5f);
        n->AddComponent<Rigidbody>()->isKinematic = true;
        n->AddComponent<TriggerRecorder>();
        Done();
        return n;
    };
    SceneNode* player = mover("Player", "Player", {-3, 0, 0});
    SceneNode* enemy = mover("Enemy", "Enemy", {0, 3, 0});
    Frames(3);
    EXPECT_TRUE(g_triggers.empty());

    player->SetPosition({0.2f, 0, 0});
    Frames(1);
    EXPECT_EQ(g_triggers, (std::vector<std::string>{"Coin:Player", "Player:Coin"}));
    Frames(5);
    EXPECT_EQ(g_triggers.size(), 2u) << "staying inside is not a new entry";

    // Two arrivals in the same step: one entry each; leaving and coming back enters again.
    g_triggers.clear();
    enemy->SetPosition({0, 0.2f, 0});
    player->SetPosition({-3, 0, 0});
    Frames(1);
    EXPECT_EQ(g_triggers, (std::vector<std::string>{"Coin:Enemy", "Enemy:Coin"}));
    g_triggers.clear();
    player->SetPosition({0, -0.2f, 0});
    Frames(1);
    EXPECT_EQ(g_triggers, (std::vector<std::string>{"Coin:Player", "Player:Coin"}));

    // A box whose bounds overlap the sphere's but whose shape does not touch it is not inside.
    g_triggers.clear();
    SceneNode* corner = mover("Corner", "Player", {0.8f, 0.8f, 0.8f});
    corner->GetComponent<BoxCollider>()->SetSize(Vector3(0.4f));
    Frames(2);
    EXPECT_TRUE(g_triggers.empty());
}

TEST_F(PhysicsTest, TriggerCallbackMayDestroyItsNodeAtOnce) {
    SceneNode* coin = Node("Coin");
    coin->AddComponent<SphereCollider>()->isTrigger = true;
    coin->AddComponent<Collect>();
    for (const char* name : {"P1", "P2"}) {
        SceneNode* p = Node(name, {5, 0, 0});
        p->SetTag("Player");
        p->AddComponent<BoxCollider>();
        p->AddComponent<TriggerRecorder>();
    }
    Done();
    Frames(1);
    engine().activeScene().Find("P1")->SetPosition({0.1f, 0, 0});
    engine().activeScene().Find("P2")->SetPosition({-0.1f, 0, 0});
    Frames(1);
    EXPECT_EQ(g_collected, 1) << "two arrivals, one collection, and no touch of the destroyed coin";
    EXPECT_EQ(engine().activeScene().Find("Coin"), nullptr);
    Frames(2);
}

TEST_F(PhysicsTest, KinematicBodiesFollowTheirNodeAndPushDynamicOnes) {
    SceneNode* pusher = Node("Pusher", {-2, 0, 0});
    pusher->AddComponent<BoxCollider>();
    pusher->AddComponent<Rigidbody>()->isKinematic = true;
    SceneNode* ball = Node("Ball");
    ball->AddComponent<SphereCollider>()->radius = 0.5f;
    auto* body = ball->AddComponent<Rigidbody>();
    body->useGravity = false;
    Done();
    Frames(2);
    EXPECT_EQ(ball->position(), Vector3(0.0f)) << "nothing touches it yet";
    // The game slides the kinematic box into the ball, a little every step.
    for (int i = 0; i < 40; ++i) {
        pusher->SetPosition(pusher->position() + Vector3(0.05f, 0, 0));
        Frames(1);
    }
    EXPECT_GT(body->velocity().x, 0.5f);
    EXPECT_GT(ball->position().x, pusher->position().x + 0.9f) << "pushed ahead of the box, not through it";
    RaycastHit hit;
    ASSERT_TRUE(Cast({pusher->position().x, 0, -5}, {0, 0, 1}, LayerMask::All(), hit));
    EXPECT_EQ(hit.node(), pusher) << "casts see the kinematic box where its node is";
}

TEST_F(PhysicsTest, DynamicBodiesTakeAddedAccelerationWhateverTheirMass) {
    std::vector<SceneNode*> nodes;
    for (float mass : {1.0f, 5.0f}) {
        SceneNode* n = Node("Body", {mass * 10, 0, 0});  // apart
        n->AddComponent<SphereCollider>();
        auto* rb = n->AddComponent<Rigidbody>();
        rb->useGravity = false;
        rb->mass = mass;
        n->AddComponent<Accelerate>()->acceleration = Vector3(0, 2, 0);
        nodes.push_back(n);
    }
    SceneNode* falling = Node("Falling", {-10, 0, 0});
    falling->AddComponent<Rigidbody>();  // no collider: a point mass under gravity
    Done();
    Frames(1);  // the accelerators start this frame and push from the next step on
    const float y0 = nodes[0]->position().y;
    Frames(50);  // 50 steps of 0.02 s
    for (SceneNode* n : nodes) {
        auto* rb = n->GetComponent<Rigidbody>();
        EXPECT_NEAR(rb->velocity().y, 2.0f, 1e-3) << "mass " << rb->mass;
        EXPECT_NEAR(n->position().y - y0, 1.02f, 1e-2);  // 0.02^2 * 2 * (1 + ... + 50)
        EXPECT_NEAR(n->position().x, rb->mass * 10, 1e-5);
    }
    EXPECT_NEAR(falling->GetComponent<Rigidbody>()->velocity().y, -9.81f * 51 * 0.02f, 1e-2);
    EXPECT_LT(falling->position().y, -4.9f);

    // A velocity change acts at once; a kinematic body ignores forces.
    auto* rb = nodes[0]->GetComponent<Rigidbody>();
    nodes[0]->GetComponent<Accelerate>()->SetEnabled(false);
    rb->AddForce({3, 0, 0}, ForceMode::VelocityChange);
    EXPECT_NEAR(rb->velocity().x, 3.0f, 1e-4);
    rb->SetIsKinematic(true);
    rb->AddForce({100, 0, 0}, ForceMode::Acceleration);
    const Vector3 before = nodes[0]->position();
    Frames(5);
    EXPECT_EQ(nodes[0]->position(), before);
}

TEST_F(PhysicsTest, ColliderBoundsInTheWorld) {
    SceneNode* n = Box("Box", {1, 2, 3}, {2, 4, 6});
    auto* box = n->GetComponent<BoxCollider>();
    Bounds b = box->bounds();
    EXPECT_EQ(b.center, Vector3(1, 2, 3));
    EXPECT_EQ(b.size(), Vector3(2, 4, 6));
    n->SetLocalEulerAngles({0, 90, 0});  // x and z swap
    n->SetLocalScale({2, 1, 1});
    b = box->bounds();
    EXPECT_NEAR(b.size().x, 6, 1e-4);
    EXPECT_NEAR(b.size().y, 4, 1e-4);
    EXPECT_NEAR(b.size().z, 4, 1e-4);
    box->SetCenter({0, 1, 0});
    EXPECT_NEAR(box->bounds().center.y, 3, 1e-5);

    SceneNode* s = Node("Sphere");
    s->SetLocalScale({1, 3, 1});
    s->AddComponent<SphereCollider>()->radius = 0.5f;
    Done();
    EXPECT_EQ(s->GetComponent<SphereCollider>()->bounds().size(), Vector3(3.0f)) << "the largest scale axis";

    SceneNode* p = Part("Part", {0, 0, 0}, 0, 2.0f);
    const Bounds pb = p->GetComponent<MeshCollider>()->bounds();
    EXPECT_NEAR(pb.size().x, 4, 1e-4);
    EXPECT_NEAR(pb.size().z, 0.2f, 1e-5);
}

// A level's colliders made ahead while their nodes are off (Physics::Prepare) play
// exactly as colliders made when they come on: one scenario run both ways, its
// casts, trigger entries and a ball landing on a floor written down and compared.
// Fields written and nodes moved while a made-ahead body waits are picked up.
TEST_F(PhysicsTest, CollidersMadeAheadPlayAsCollidersMadeWhenEnabled) {
    auto play = [&](bool ahead) {
        EngineDesc desc;
        desc.fixedFrameTime = 0.02;
        Remake(desc);
        g_triggers.clear();
        std::vector<std::string> seen;
        auto note = [&](const std::string& what) {
            for (const std::string& t : g_triggers) seen.push_back(what + " " + t);
            g_triggers.clear();
        };
        RaycastHit hit;
        auto cast = [&](const std::string& what, Vector3 from) {
            const bool hitSomething = Cast(from, {0, 0, 1}, LayerMask::All(), hit);
            char text[160];
            std::snprintf(text, sizeof text, "%s: %s %.5f tri %d uv %.5f %.5f", what.c_str(),
                          hitSomething ? hit.node()->name().c_str() : "-", hit.distance, hit.triangleIndex,
                          hit.textureCoord.x, hit.textureCoord.y);
            seen.push_back(text);
        };
        SceneNode* player = engine().CreateNode("Player");
        player->SetTag("Player");
        player->AddComponent<BoxCollider>()->size = Vector3(0.5f);
        player->AddComponent<Rigidbody>()->SetIsKinematic(true);
        player->AddComponent<TriggerRecorder>();
        // The level's pieces, placed off.
        SceneNode* part = Node("Part", {0, 0, 0});
        part->SetLayer(kActive);
        part->AddComponent<ArtPart>()->_Depth = 0.2f;
        part->AddComponent<MeshCollider>();
        SceneNode* coin = Node("Coin", {0, 3, 5});
        coin->SetTag("Coin");
        coin->AddComponent<SphereCollider>()->isTrigger = true;
        coin->AddComponent<TriggerRecorder>();
        SceneNode* floor = Node("Floor", {20, 0, 0});
        floor->AddComponent<BoxCollider>()->size = Vector3(4, 1, 4);
        std::vector<Collider*> made;
        for (SceneNode* n : {part, coin, floor}) made.push_back(n->GetComponent<Collider>());
        if (ahead)
            for (Collider* c : made) {
                Physics::Prepare(*c);
                EXPECT_TRUE(c->reserved());
                EXPECT_FALSE(c->inWorld());
            }
        Frames(2);
        // Waiting: nothing finds them, and later writes and moves still count.
        cast("off", {0.3f, 0.2f, -5});
        floor->GetComponent<BoxCollider>()->size = Vector3(6, 1, 6);
        coin->SetPosition({0, 3, 0.1f});  // onto the player
        player->SetPosition({0, 3, 0});
        part->SetLocalScale({2, 2, 1});
        Frames(2);
        note("off");
        EXPECT_EQ(engine().GetSystem<PhysicsSystem>()->colliderCount(), 1);

        for (SceneNode* n : pending_) n->SetActive(true);
        SceneNode* ball = engine().CreateNode("Ball");
        ball->SetPosition({22.8f, 3, 0});  // over the grown floor only
        ball->AddComponent<SphereCollider>()->radius = 0.5f;
        ball->AddComponent<Rigidbody>();
        cast("on", {0.3f, 0.2f, -5});
        cast("scaled", {1.5f, 0.5f, -5});
        Frames(1);
        note("on");
        Frames(100);
        char text[64];
        std::snprintf(text, sizeof text, "ball %.4f %.4f", ball->position().x, ball->position().y);
        seen.push_back(text);

        // Off and on again: gone at once, and a new entry when it is back.
        coin->SetActive(false);
        part->SetActive(false);
        cast("part off", {0.3f, 0.2f, -5});
        Frames(1);
        note("coin off");
        coin->SetActive(true);
        part->SetActive(true);
        cast("part on", {0.3f, 0.2f, -5});
        Frames(1);
        note("coin on");
        coin->SetActive(false);
        engine().DestroyImmediate(*coin);  // destroyed while waiting
        Frames(1);
        pending_.clear();
        return seen;
    };
    const std::vector<std::string> madeWhenEnabled = play(false);
    const std::vector<std::string> madeAhead = play(true);
    EXPECT_EQ(madeAhead, madeWhenEnabled);
    // The scenario itself: the part is hit once on, the coin is entered each time it comes on.
    ASSERT_EQ(madeWhenEnabled.size(), 10u);
    EXPECT_EQ(madeWhenEnabled[0].substr(0, 6), "off: -");
    EXPECT_EQ(madeWhenEnabled[1].substr(0, 9), "on: Part ");
    EXPECT_EQ(madeWhenEnabled[4], "on Coin:Player");
    EXPECT_EQ(madeWhenEnabled[5], "ball 22.8000 1.0000") << "the ball rests on the grown floor";
    EXPECT_EQ(madeWhenEnabled[6].substr(0, 11), "part off: -");
    EXPECT_EQ(madeWhenEnabled[9], "coin on Coin:Player");
}

// A level template: parts and their colliders exist, and measure, before any copy is placed.
TEST_F(PhysicsTest, TemplatePartsMeasureAndTheirCopiesCollide) {
    test::TempDir assets;
    EngineDesc desc;
    desc.assetsDir = assets.path();
    desc.fixedFrameTime = 0.02;
    Remake(desc);
    std::filesystem::create_directories(assets.path() / "templates");
    std::ofstream(assets.path() / "templates/piece.json") << R"({"format": "shimmer/1", "nodes": [
        {"name": "Piece", "children": [
          {"name": "Leaf", "layer": 8, "position": [0, 1, 0], "components": [
            {"type": "ArtPart", "_Shape": "Petal", "_Radius": 1.5, "_InnerRadius": 0.5, "_Depth": 0.25,
             "_Color": "#33CC66"},
            {"type": "MeshFilter"}, {"type": "MeshRenderer"}, {"type": "MeshCollider"}]}]}]})";
    SceneNode& tmpl = engine().assets().Template("templates/piece.json");
    SceneNode* leaf = tmpl.Find("Leaf");
    ASSERT_NE(leaf, nullptr);
    const Bounds tb = leaf->GetComponent<MeshCollider>()->bounds();
    EXPECT_NEAR(tb.size().y, 3.0f, 1e-3);
    EXPECT_NEAR(tb.center.y, 1.0f, 1e-3);
    EXPECT_NEAR(tb.size().z, 0.25f, 1e-5);
    EXPECT_FALSE(leaf->GetComponent<MeshCollider>()->inWorld()) << "templates never take part";

    SceneNode* copy = engine().Instantiate(tmpl);
    SceneNode* placed = copy->Find("Leaf");
    EXPECT_TRUE(placed->GetComponent<MeshCollider>()->inWorld());
    EXPECT_EQ(placed->GetComponent<MeshRenderer>()->color, Color(0.2f, 0.8f, 0.4f, 1));
    EXPECT_EQ(placed->GetComponent<MeshFilter>()->mesh(), placed->GetComponent<ArtPart>()->mesh());
    RaycastHit hit;
    ASSERT_TRUE(Cast({0, 1, -5}, {0, 0, 1}, LayerMask::Of({8}), hit));
    EXPECT_EQ(hit.node(), placed);
    EXPECT_NEAR(hit.point.z, -0.125f, 1e-4);
    EXPECT_EQ(engine().GetSystem<PhysicsSystem>()->colliderCount(), 1);
}

}  // namespace
}  // namespace shimmer
