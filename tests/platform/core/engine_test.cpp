// The component moments, references, destruction and templates copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "platform/core/class_event.h"
#include "platform/core/engine.h"
#include "platform/core/instance_ref.h"
#include "platform/services/random.h"
#include "platform/core/serialize.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Steps engines by small amounts of time and checks what components, references, transforms and
// per-engine state do along the way. Recorder appends its label and the name of the moment to this
// list, and comparing the whole list checks the order of the calls as well as their presence. The
// matrix tests read world matrices after each of a series of changes and compare them with a
// product of local transforms or with a newly built tree, so a stale cache shows up. The last test
// runs several engines in one process and checks that nothing carries over.
std::vector<std::string> g_calls;

class Recorder : public Component {
public:
    static constexpr const char* kTypeName = "TestRecorder";
    std::string label = "r";
    // One reference to a node and one to a component, so that the copying test covers both kinds.
    Ref<SceneNode> target;
    Ref<Recorder> peer;

    void Awake() override { g_calls.push_back(label + ".Awake"); }
    void OnEnable() override { g_calls.push_back(label + ".OnEnable"); }
    void Start() override { g_calls.push_back(label + ".Start"); }
    void Update() override { g_calls.push_back(label + ".Update"); }
    void FixedUpdate() override { g_calls.push_back(label + ".FixedUpdate"); }
    void LateUpdate() override { g_calls.push_back(label + ".LateUpdate"); }
    void OnDisable() override { g_calls.push_back(label + ".OnDisable"); }
    void OnDestroy() override { g_calls.push_back(label + ".OnDestroy"); }

    // The members visited here are the ones the test of Instantiate expects to find carried over
    // to a copy.
    template <class V>
    static void Fields(V& v) {
        v("label", &Recorder::label);
        v("target", &Recorder::target);
        v("peer", &Recorder::peer);
    }
};

class EngineCore : public test::EngineTest {
protected:
    EngineCore() : EngineTest(0.01) {
        RegisterComponent<Recorder>();
        // The list outlives each test in the process, so calls left by an earlier one are dropped
        // before the body starts.
        g_calls.clear();
    }
};

TEST_F(EngineCore, MomentsRunInFrameOrder) {
    SceneNode* n = engine().CreateNode("a");
    Recorder* r = n->AddComponent<Recorder>();
    // Awake and OnEnable run inside AddComponent when the node is active. Start is left for the
    // next frame.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    g_calls.clear();
    // Fixed steps come before Start, so a newcomer's first FixedUpdate is in its second frame.
    engine().StepSeconds(0.02);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Start", "r.Update", "r.LateUpdate"}));
    g_calls.clear();
    engine().StepSeconds(0.02);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.FixedUpdate", "r.Update", "r.LateUpdate"}));
    g_calls.clear();
    engine().Destroy(*n);
    EXPECT_TRUE(g_calls.empty()) << "Destroy waits for the end of the frame";
    // A step too short for a fixed one to fall due, hence no FixedUpdate in the list. The doomed
    // component still gets its Update and LateUpdate before it is disabled and destroyed.
    engine().StepSeconds(0.001);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Update", "r.LateUpdate", "r.OnDisable", "r.OnDestroy"}));
    (void)r;
}

TEST_F(EngineCore, InactiveNodesAreNotCalledUntilActivated) {
    SceneNode* parent = engine().CreateNode("p");
    // Done before the component is added; on an active node, Awake would run at once.
    parent->SetActive(false);
    SceneNode* child = parent->CreateChild("c");
    child->AddComponent<Recorder>();
    Frames(2);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FALSE(child->activeInHierarchy());
    parent->SetActive(true);
    // The activation reaches down to the child, and both calls are made within SetActive, without
    // waiting for a frame.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    parent->SetActive(false);
    EXPECT_EQ(g_calls.back(), "r.OnDisable");
}

TEST_F(EngineCore, DisabledComponentAwakesButStartsWhenEnabled) {
    SceneNode* n = engine().CreateNode("n");
    n->SetActive(false);
    Recorder* r = n->AddComponent<Recorder>();
    // Disabled while the node is still inactive, so that activating the node shows Awake on its
    // own, with OnEnable and Start held back until the component is enabled.
    r->SetEnabled(false);
    n->SetActive(true);
    Frames(1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Awake"}));
    r->SetEnabled(true);
    Frames(1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"}));
}

TEST_F(EngineCore, ReferencesReadEmptyAfterDestruction) {
    SceneNode* n = engine().CreateNode("n");
    Recorder* r = n->AddComponent<Recorder>();
    Ref<SceneNode> nodeRef = n;
    Ref<Recorder> compRef = r;
    // Made from the derived reference, to show that a reference to the base class goes empty
    // together with the others.
    Ref<Component> baseRef = compRef;
    EXPECT_TRUE(nodeRef && compRef && baseRef);
    engine().Destroy(*n);
    EXPECT_TRUE(nodeRef) << "still there until the end of the frame";
    Frames(1);
    EXPECT_FALSE(nodeRef);
    EXPECT_FALSE(compRef);
    EXPECT_FALSE(baseRef);
    // A new object reusing the slot must not revive the old reference.
    SceneNode* again = engine().CreateNode("again");
    EXPECT_FALSE(nodeRef);
    // Checked with the new node alive: even if it took over the old one's place, the old reference
    // must give null and not the newcomer.
    EXPECT_EQ(nodeRef.Get(), nullptr);
    (void)again;
}

TEST_F(EngineCore, DestroyAfterDelayUsesGameTime) {
    SceneNode* n = engine().CreateNode("n");
    Ref<SceneNode> ref = n;
    engine().Destroy(*n, 0.1f);
    // 0.05 s is short of the 0.1 s delay; the further 0.06 s brings the time to 0.11 s, just past
    // it.
    RunFor(0.05);
    EXPECT_TRUE(ref);
    RunFor(0.06);
    EXPECT_FALSE(ref);
}

TEST_F(EngineCore, DestroyingAComponentLeavesItsNode) {
    SceneNode* n = engine().CreateNode("n");
    Recorder* r = n->AddComponent<Recorder>();
    Ref<Recorder> ref = r;
    // Takes effect within the call, unlike Destroy, so the checks need no frame in between. The
    // raw pointer r must not be used after this line.
    engine().DestroyImmediate(*r);
    EXPECT_FALSE(ref);
    EXPECT_EQ(n->ComponentCount(), 0u);
    EXPECT_EQ(g_calls.back(), "r.OnDestroy");
}

TEST_F(EngineCore, InstantiateRemapsReferencesInsideTheCopy) {
    SceneNode* outside = engine().CreateNode("outside");
    SceneNode* root = engine().CreateNode("root");
    SceneNode* child = root->CreateChild("child");
    Recorder* a = root->AddComponent<Recorder>();
    Recorder* b = child->AddComponent<Recorder>();
    a->label = "a";
    a->target = child;   // inside the tree
    // a and b refer to each other, so whichever is copied first points at something whose copy
    // does not exist yet. References can be redirected only with both copies known.
    a->peer = b;         // inside the tree
    b->target = outside; // outside the tree: kept
    b->peer = a;

    SceneNode* copy = engine().Instantiate(*root);
    ASSERT_NE(copy, nullptr);
    auto* ca = copy->GetComponent<Recorder>();
    auto* cb = copy->GetChild(0)->GetComponent<Recorder>();
    ASSERT_TRUE(ca && cb);
    EXPECT_EQ(ca->label, "a");
    EXPECT_EQ(ca->target.Get(), copy->GetChild(0));
    EXPECT_EQ(ca->peer.Get(), cb);
    EXPECT_EQ(cb->target.Get(), outside);
    EXPECT_EQ(cb->peer.Get(), ca);
    // Redirecting must write to the copy's references alone, so the source still points at its own
    // child.
    EXPECT_EQ(a->target.Get(), child) << "the original is untouched";
}

TEST_F(EngineCore, FindingComponentsBelowANode) {
    SceneNode* root = engine().CreateNode("root");
    SceneNode* on = root->CreateChild("on");
    SceneNode* off = root->CreateChild("off");
    on->AddComponent<Recorder>()->label = "on";
    off->AddComponent<Recorder>()->label = "off";
    off->SetActive(false);
    // By default components on inactive nodes are left out; passing true includes them.
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>().size(), 1u);
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>(true).size(), 2u);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>()->label, "on");
    // The search counts the starting node itself. This one is inactive, so it yields nothing by
    // default, and its own component when inactive nodes are included.
    EXPECT_EQ(off->GetComponentInChildren<Recorder>(), nullptr);
    EXPECT_EQ(off->GetComponentInChildren<Recorder>(true)->label, "off");
}

TEST_F(EngineCore, WorldTransformFollowsTheHierarchy) {
    SceneNode* parent = engine().CreateNode("p");
    parent->SetLocalPosition({1, 2, 3});
    parent->SetLocalEulerAngles({0, 90, 0});
    parent->SetLocalScale({2, 2, 2});
    SceneNode* child = parent->CreateChild("c");
    child->SetLocalPosition({0, 0, 1});
    // Traced through: (0, 0, 1) scaled by 2 is (0, 0, 2), turned by yaw 90 it is (2, 0, 0), and
    // adding the parent's (1, 2, 3) gives (3, 2, 3).
    const Vector3 p = child->position();
    EXPECT_NEAR(p.x, 3, 1e-5);  // +z turned by yaw 90 is +x, scaled by 2
    EXPECT_NEAR(p.y, 2, 1e-5);
    EXPECT_NEAR(p.z, 3, 1e-5);
    EXPECT_NEAR(child->eulerAngles().y, 90, 1e-3);
    // Sets the world position, so the local one has to be worked out backwards through the
    // parent's turn and scale.
    child->SetPosition({0, 0, 0});
    EXPECT_NEAR(glm::length(child->position()), 0, 1e-5);
    child->SetParent(nullptr);
    EXPECT_NEAR(glm::length(child->position()), 0, 1e-5) << "world position stays";
    EXPECT_EQ(child->parent(), nullptr);
}

// World matrices are cached: after each change below, every node's matrix must
// equal the product of the local transforms up its chain, computed afresh,
// whichever nodes were or were not read in between.
TEST_F(EngineCore, CachedWorldMatricesFollowEveryChange) {
    // Climbs from the node to the top and puts each ancestor's translation, rotation and scale on
    // the left of the product, so the outermost parent is applied last. It uses local values alone
    // and touches no cached matrix.
    auto expected = [](const SceneNode& n) {
        Matrix4 m(1.0f);
        for (const SceneNode* p = &n; p; p = p->parent())
            m = glm::translate(Matrix4(1.0f), p->localPosition()) * glm::mat4_cast(p->localRotation()) *
                glm::scale(Matrix4(1.0f), p->localScale()) * m;
        return m;
    };
    SceneNode* a = engine().CreateNode("a");
    SceneNode* b = a->CreateChild("b");
    SceneNode* c = b->CreateChild("c");
    SceneNode* d = engine().CreateNode("d");
    a->SetLocalPosition({1, 2, 3});
    b->SetLocalEulerAngles({0, 90, 0});
    c->SetLocalPosition({0, 0, 1});
    d->SetLocalScale({2, 1, 1});
    // A tree outside any scene is checked on every read.
    SceneNode loose("loose");
    SceneNode* looseChild = loose.CreateChild("child");
    looseChild->SetLocalPosition({1, 0, 0});

    const std::vector<SceneNode*> all = {a, b, c, d, &loose, looseChild};
    // Reading all the matrices also brings their caches up to date, so each change in the list
    // starts from a tree that was completely read.
    auto expectAll = [&](const std::string& after) {
        for (const SceneNode* n : all) {
            const Matrix4 want = expected(*n), got = n->localToWorldMatrix();
            for (int col = 0; col < 4; ++col)
                for (int row = 0; row < 4; ++row)
                    ASSERT_NEAR(got[col][row], want[col][row], 1e-4) << n->name() << " after " << after;
        }
    };
    // The changes build on one another: each is applied to the tree as the one before left it, so
    // their order is part of the test.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"the first read", [] {}},
        {"the grandparent moved, its children unread", [&] { a->SetLocalPosition({5, 0, 0}); }},
        {"the parent turned", [&] { b->SetLocalEulerAngles({30, 0, 10}); }},
        {"the grandparent scaled", [&] { a->SetLocalScale({1, 3, 1}); }},
        {"a leaf moved", [&] { c->SetLocalPosition({2, 2, 2}); }},
        {"a move between two reads of nothing", [&] {
             // Two moves of the same node with one leaf read in between. The read makes the chain
             // current again, so the second move has to be noticed as a change of its own.
             a->SetLocalPosition({0, 1, 0});
             (void)c->localToWorldMatrix();
             a->SetLocalPosition({0, 2, 0});
         }},
        {"the middle node changed parent", [&] { b->SetParent(d, false); }},
        {"the new parent moved", [&] { d->SetLocalPosition({-4, 0, 0}); }},
        {"the old parent moved", [&] { a->SetLocalPosition({9, 9, 9}); }},
        {"back to the top, world position kept", [&] { b->SetParent(nullptr, true); }},
        {"a loose parent moved", [&] { loose.SetLocalPosition({0, 7, 0}); }},
    };
    for (const auto& [after, change] : changes) {
        change();
        expectAll(after);
    }
    // The version tells a reader whether a matrix may have changed since it last looked.
    const uint64_t before = c->worldVersion();
    d->SetLocalPosition({1, 1, 1});  // no longer an ancestor of c
    EXPECT_EQ(c->worldVersion(), before);
    // b is still the parent of c after the reparenting above, so moving it has to change the
    // version of c although c itself was not touched.
    b->SetLocalPosition({0, 0, 1});
    EXPECT_NE(c->worldVersion(), before);
}

// Cached matrices across changes of the tree itself (parents, scenes, nodes
// made and destroyed), whichever node is read first: each change below is
// followed by reads from the leaves up and, on a second tree, from the top down.
TEST_F(EngineCore, CachedWorldMatricesFollowTreeChanges) {
    auto expected = [](const SceneNode& n) {
        Matrix4 m(1.0f);
        for (const SceneNode* p = &n; p; p = p->parent())
            m = glm::translate(Matrix4(1.0f), p->localPosition()) * glm::mat4_cast(p->localRotation()) *
                glm::scale(Matrix4(1.0f), p->localScale()) * m;
        return m;
    };
    // The order of reading matters: read from the leaves, a node finds its ancestors out of date
    // and has to refresh them first; read from the top, the ancestors are already current.
    for (const bool leavesFirst : {true, false}) {
        SceneNode* top = engine().CreateNode("top");
        SceneNode* m1 = top->CreateChild("m1");
        SceneNode* m2 = top->CreateChild("m2");
        SceneNode* leaf = m1->CreateChild("leaf");
        top->SetLocalPosition({1, 2, 3});
        m1->SetLocalEulerAngles({0, 90, 0});
        m2->SetLocalScale({2, 2, 2});
        leaf->SetLocalPosition({0, 0, 1});
        SceneNode loose("loose");
        // Nodes added later go at the end, after their parents, so the list stays in this order
        // and reversing it gives children first.
        std::vector<SceneNode*> all = {&loose, top, m1, m2, leaf};  // parents before children

        auto expectAll = [&](const std::string& after) {
            std::vector<SceneNode*> order = all;
            if (leavesFirst) std::reverse(order.begin(), order.end());
            for (const SceneNode* n : order) {
                const Matrix4 want = expected(*n), got = n->localToWorldMatrix();
                for (int col = 0; col < 4; ++col)
                    for (int row = 0; row < 4; ++row)
                        ASSERT_NEAR(got[col][row], want[col][row], 1e-4)
                            << n->name() << " after " << after << (leavesFirst ? ", leaves read first" : "");
            }
        };
        const std::vector<std::pair<std::string, std::function<void()>>> changes = {
            {"the first read", [] {}},
            {"the top and then a child moved", [&] {
                 // Both nodes on the path to the leaf are changed before anything is read, so one
                 // read has to take in two pending changes.
                 top->SetLocalPosition({0, 5, 0});
                 m1->SetLocalPosition({1, 0, 0});
             }},
            {"a child moved and was read, then the top moved", [&] {
                 m1->SetLocalEulerAngles({10, 0, 0});
                 (void)leaf->localToWorldMatrix();
                 top->SetLocalScale({1, 2, 1});
             }},
            {"a leaf changed parent", [&] { leaf->SetParent(m2, false); }},
            {"a parent moved, then a child came under it keeping its world pose", [&] {
                 // m1 is moved without being read, so its cached matrix is out of date at the
                 // moment the leaf's local pose is worked out from it.
                 m1->SetLocalPosition({-3, 0, 0});
                 leaf->SetParent(m1, true);
             }},
            {"a new child of a node just read", [&] {
                 (void)leaf->localToWorldMatrix();
                 // A newly made node must not pass for current merely because its parent has just
                 // been read.
                 SceneNode* fresh = leaf->CreateChild("fresh");
                 fresh->SetLocalPosition({0, 1, 0});
                 all.push_back(fresh);
             }},
            {"a moved node destroyed and a new one made in its place", [&] {
                 m2->SetLocalPosition({4, 4, 4});
                 engine().DestroyImmediate(*m2);
                 // Compares pointer values without following them, which is allowed after the node
                 // is gone. It has to happen before the next check, which reads through every
                 // pointer in the list.
                 std::erase(all, m2);
                 m2 = top->CreateChild("m2 again");
                 m2->SetLocalPosition({0, 0, -2});
                 all.push_back(m2);
             }},
            {"a subtree moved out to a tree outside the scene, which then moved", [&] {
                 // From here until the next change the subtree hangs under a local object. It has
                 // to return to the scene before that object goes out of scope at the end of the
                 // round.
                 m1->SetParent(&loose, false);
                 (void)leaf->localToWorldMatrix();
                 loose.SetLocalPosition({0, -1, 0});
             }},
            {"the subtree came back into the scene", [&] { m1->SetParent(top, false); }},
            {"a copy of a moved subtree", [&] {
                 m1->SetLocalPosition({2, 0, 0});
                 // The source was moved just before and not read since, so the copy is made from a
                 // subtree with a pending change.
                 SceneNode* copy = engine().Instantiate(*m1, m2);
                 all.push_back(copy);
                 // The first child of the copy corresponds to the leaf.
                 all.push_back(copy->GetChild(0));
             }},
        };
        for (const auto& [after, change] : changes) {
            change();
            expectAll(after);
        }
        // Removes this round's tree, so the second reading order starts from nodes of its own.
        engine().DestroyImmediate(*top);
    }
}

// A matrix brought up to date after a change above it is, bit for bit, the one
// the same tree gives when it is read for the first time, whichever part of it
// is made again (only the last column after a move above, all of it after a
// turn or a change of scale).
TEST_F(EngineCore, CachedWorldMatricesEqualFreshOnesExactly) {
    // Uneven fractions and turns about several axes make nearly every product round, so a
    // different order of operations would show in the last bits.
    auto build = [&] {
        SceneNode* top = engine().CreateNode("top");
        SceneNode* mid = top->CreateChild("mid");
        SceneNode* leaf = mid->CreateChild("leaf");
        top->SetLocalPosition({-2.5f, 0.7f, 1.3f});
        top->SetLocalEulerAngles({10, 20, 30});
        top->SetLocalScale({1.5f, 0.5f, 2});
        mid->SetLocalPosition({0.3f, -1.7f, 2.9f});
        mid->SetLocalEulerAngles({-40, 5, 70});
        mid->SetLocalScale({0.9f, 1.1f, 1.3f});
        leaf->SetLocalPosition({1.1f, 2.2f, -3.3f});
        leaf->SetLocalEulerAngles({3, 6, 9});
        return std::vector<SceneNode*>{top, mid, leaf};
    };
    // Compares the stored bits, which is stricter than comparing floats: 0 and -0 are equal as
    // numbers but differ here.
    auto bits = [](const Matrix4& m) {
        std::array<uint32_t, 16> out;
        std::memcpy(out.data(), &m, sizeof out);
        return out;
    };
    using Change = std::function<void(const std::vector<SceneNode*>&)>;
    const std::vector<std::pair<std::string, Change>> changes = {
        {"the top moved", [](auto& n) { n[0]->SetLocalPosition({4.7f, -0.1f, 9.3f}); }},
        {"the middle moved", [](auto& n) { n[1]->SetLocalPosition({-0.6f, 8.1f, 0.2f}); }},
        {"the leaf moved", [](auto& n) { n[2]->SetLocalPosition({0, -0.25f, 7.5f}); }},
        {"the top turned", [](auto& n) { n[0]->SetLocalEulerAngles({33, -12, 4}); }},
        {"the top scaled", [](auto& n) { n[0]->SetLocalScale({0.3f, 3, 1}); }},
        {"the top moved and the middle turned", [](auto& n) {
             // The two changes need different amounts of work: the move above renews only the last
             // column, but the turned middle node needs all of its matrix.
             n[0]->SetLocalPosition({1, 2, 3});
             n[1]->SetLocalEulerAngles({0, 90, 0});
         }},
        {"the middle turned, then moved twice", [](auto& n) {
             // The turn comes first, and the moves after it must not reduce the pending work to
             // the last column.
             n[1]->SetLocalEulerAngles({15, 15, 15});
             n[1]->SetLocalPosition({5, 5, 5});
             n[1]->SetLocalPosition({-5, 0.5f, 5});
         }},
    };
    for (const auto& [what, change] : changes) {
        for (const bool leafFirst : {false, true}) {
            const std::vector<SceneNode*> read = build();
            // Fills the caches before the change, so the later read is an update. The second tree
            // is changed before its first read and is therefore computed from nothing.
            for (const SceneNode* n : read) (void)n->localToWorldMatrix();
            change(read);
            const std::vector<SceneNode*> fresh = build();
            change(fresh);
            for (size_t k = 0; k < read.size(); ++k) {
                // With three nodes, k = 0, 1, 2 becomes 2, 1, 0 when the leaf is read first.
                const size_t i = leafFirst ? read.size() - 1 - k : k;
                EXPECT_EQ(bits(read[i]->localToWorldMatrix()), bits(fresh[i]->localToWorldMatrix()))
                    << read[i]->name() << " after " << what << (leafFirst ? ", leaf read first" : "");
            }
            engine().DestroyImmediate(*read[0]);
            engine().DestroyImmediate(*fresh[0]);
        }
    }
}

// A matrix's age is told by its scene's clock: a subtree whose matrices were
// made late in a busy scene, moved into a scene whose clock is far behind, still
// follows every change there, and back again, and its world version never
// comes back to a value a reader may have kept.
TEST_F(EngineCore, MatricesMadeInABusySceneFollowChangesInAnother) {
    SceneNode* top = engine().CreateNode("top");
    SceneNode* child = top->CreateChild("child");
    child->SetLocalPosition({1, 0, 0});
    // Drives the scene's clock far ahead, with a read after each move. The last move leaves y at
    // 999, the value expected after the change of scene.
    for (int i = 0; i < 1000; ++i) {
        top->SetLocalPosition({0, static_cast<float>(i), 0});
        (void)child->localToWorldMatrix();
    }
    std::vector<uint64_t> seen = {child->worldVersion()};
    auto expectAt = [&](const Vector3& where, const std::string& after) {
        // Exact equality is fair here, since these positions are sums of small whole numbers,
        // which floats hold exactly.
        EXPECT_EQ(child->position(), where) << after;
        const uint64_t version = child->worldVersion();
        // Looks through all the versions kept so far, not just the latest one: a reader that had
        // held on to an older value would take its stale matrix for current if that value came
        // back.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), version), 0) << "version " << version << " again, " << after;
        seen.push_back(version);
    };
    Scene other("other", /*live=*/false);
    // The local pose is kept, so the position stays the same and only the version has to show that
    // something happened.
    top->SetParent(&other.root(), false);
    expectAt({1, 999, 0}, "the move to a quiet scene");
    top->SetLocalPosition({5, 0, 0});
    expectAt({6, 0, 0}, "a move in the quiet scene");
    top->SetLocalEulerAngles({0, 90, 0});
    // Yaw 90 turns the child's offset from (1, 0, 0) to (0, 0, -1); with the parent at x = 5 that
    // gives (5, 0, -1).
    const Vector3 turned = child->position();
    EXPECT_NEAR(turned.x, 5, 1e-5);
    EXPECT_NEAR(turned.z, -1, 1e-5);
    top->SetLocalEulerAngles({0, 0, 0});
    // The subtree must leave the other scene before that local object is destroyed at the end of
    // the test.
    top->SetParent(&engine().activeScene().root(), false);
    top->SetLocalPosition({2, 2, 2});
    expectAt({3, 2, 2}, "the way back and a move");
    engine().DestroyImmediate(*top);
}

// Chains deeper than the ancestors an update keeps at a time, in the scene and
// outside any scene: a read of the leaf alone sees every change above it.
TEST_F(EngineCore, DeepChainsAreBroughtUpToDateFromTheLeaf) {
    constexpr int kDepth = 300;
    for (const bool inScene : {true, false}) {
        SceneNode loose("loose");
        SceneNode* top = inScene ? engine().CreateNode("top") : &loose;
        std::vector<SceneNode*> chain = {top};
        for (int i = 0; i < kDepth; ++i) {
            // Each link adds 1 along x, so the leaf's x equals the depth, and a missed ancestor
            // would show as a wrong sum.
            chain.push_back(chain.back()->CreateChild("n" + std::to_string(i)));
            chain.back()->SetLocalPosition({1, 0, 0});
        }
        SceneNode* leaf = chain.back();
        const std::string where = inScene ? " in the scene" : " outside any scene";
        EXPECT_EQ(leaf->position(), Vector3(kDepth, 0, 0)) << "first read" << where;
        top->SetLocalPosition({0, 5, 0});
        EXPECT_EQ(leaf->position(), Vector3(kDepth, 5, 0)) << "the top moved" << where;
        (void)chain[kDepth / 2]->position();
        // The node keeps its x and gains 2 in z, which has to reach the leaf through 290 nodes,
        // some of them freshly read and others not.
        chain[10]->SetLocalPosition({1, 0, 2});
        EXPECT_EQ(leaf->position(), Vector3(kDepth, 5, 2)) << "a node near the top moved, one below it read" << where;
        top->SetLocalEulerAngles({0, 90, 0});
        // Seen from the top, the leaf lies at (300, 0, 2). Yaw 90 takes that to (2, 0, -300), and
        // the top's own y adds 5.
        const Vector3 turned = leaf->position();
        EXPECT_NEAR(turned.x, 2, 1e-3) << "the top turned" << where;
        EXPECT_NEAR(turned.y, 5, 1e-3) << where;
        EXPECT_NEAR(turned.z, -kDepth, 1e-3) << where;
        // The scene owns its chain and has to be told to drop it, while the loose one goes with
        // its local top node.
        if (inScene) engine().DestroyImmediate(*top);
    }
}

TEST(Euler, RoundTripsAndConventions) {
    // Yaw turns +z towards +x, so 30 degrees give (sin 30, 0, cos 30), about (0.5, 0, 0.87).
    const Vector3 fwd = EulerToQuaternion({0, 30, 0}) * Vector3(0, 0, 1);
    EXPECT_NEAR(fwd.x, std::sin(glm::radians(30.0f)), 1e-6);
    EXPECT_NEAR(fwd.z, std::cos(glm::radians(30.0f)), 1e-6);
    // Applied z, then x, then y: a roll leaves forward alone, a pitch then tips it down, a yaw turns it.
    const Vector3 turned = EulerToQuaternion({90, 90, 45}) * Vector3(0, 0, 1);
    EXPECT_NEAR(glm::distance(turned, Vector3(0, -1, 0)), 0, 1e-6);
    // The roll takes +x to +y, which the yaw then leaves alone. Applied the other way round, the
    // yaw would take +x to -z and the result would differ.
    const Vector3 side = EulerToQuaternion({0, 90, 90}) * Vector3(1, 0, 0);
    EXPECT_NEAR(glm::distance(side, Vector3(0, 1, 0)), 0, 1e-6);
    // The last two face straight down and up, where yaw and roll turn about one axis.
    for (Vector3 e : {Vector3(10, 20, 30), Vector3(350, 200, 5), Vector3(80, 0, 0), Vector3(0, 0, 270),
                      Vector3(90, 30, 20), Vector3(270, 10, 40)}) {
        const Vector3 back = QuaternionToEuler(EulerToQuaternion(e));
        const Quaternion a = EulerToQuaternion(e), b = EulerToQuaternion(back);
        // Compares the rotations, because several sets of angles can describe the same one. The
        // absolute value is needed since a quaternion and its negative are the same rotation.
        EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5) << e.x << "," << e.y << "," << e.z;
        for (int i = 0; i < 3; ++i) {
            // Angles come back in the range from 0 up to but not including 360, so a value such as
            // -10 must be given as 350.
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
    }
}

// The random stream, the log sinks and the Instance references belong to an
// engine: the next engine in the process starts from none of the last one's.
TEST(Engines, OneAfterAnotherShareNothing) {
    // Static, so these outlive the engines created below. What is tested is that a new engine
    // finds them empty although the objects are the same.
    static InstanceRef<Recorder> instance;
    static ClassEvent<int> announced{"Test.announced"};
    // Being static, the counter can be used by the handler below without a capture.
    static int heard = 0;
    auto draws = [] {
        std::vector<uint32_t> out;
        for (int i = 0; i < 4; ++i) out.push_back(Random::NextU32());
        return out;
    };
    std::vector<std::string> firstLines;
    std::vector<uint32_t> firstDraws, firstSeeded;
    {
        test::ScopedEngine a(std::nullopt);
        // The sink writes into a vector declared outside this block, which therefore still exists
        // when the second engine logs its line.
        Log::AddSink([&](LogLevel, std::string_view text) { firstLines.emplace_back(text); });
        firstDraws = draws();
        // Restarts the stream in mid-run. The four numbers drawn next are kept, to compare with an
        // engine created with seed 7 at the very end.
        Random::InitState(7);
        firstSeeded = draws();
        EXPECT_TRUE(instance.Publish(a.engine().CreateNode("one")->AddComponent<Recorder>()));
        EXPECT_FALSE(instance.Publish(a.engine().CreateNode("two")->AddComponent<Recorder>())) << "the first one wins";
        announced.Subscribe(Event<int>::Handler::Of([](int n) { heard += n; }));
        announced.Raise(1);
        Log::Info("from the first");
    }
    test::ScopedEngine b(std::nullopt);
    // Drawn before anything else in this test uses the stream, since a single extra draw would
    // shift the sequence.
    EXPECT_EQ(draws(), firstDraws) << "an unseeded engine starts from the default seed, not where the last one stopped";
    test::LogRecorder quiet;  // the second engine's own sink
    Log::Info("from the second");
    EXPECT_EQ(firstLines, std::vector<std::string>{"from the first"});
    EXPECT_FALSE(instance) << "a new engine starts with no Instance";
    EXPECT_EQ(announced.Count(), 0u) << "a new engine starts with empty class-wide events";
    announced.Raise(10);
    // The count stays at 1 from the first engine's event. A handler left behind would have added
    // 10 and made it 11.
    EXPECT_EQ(heard, 1);
    Recorder* fresh = b.engine().CreateNode("fresh")->AddComponent<Recorder>();
    // Succeeds because the place is free again; within one engine, a second Publish was refused
    // above.
    EXPECT_TRUE(instance.Publish(fresh));
    EXPECT_EQ(instance.Get(), fresh);
    {
        test::ScopedEngine seeded(7u);
        EXPECT_EQ(draws(), firstSeeded) << "one seed, one stream";
    }
}

}  // namespace
}  // namespace shimmer
