// Geometric helpers: directions from angles, the planes about a node and the
// distance-and-angle test.
#include "toolkit/utilities.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/services/random.h"
#include "platform/core/registry.h"
#include "platform/ui/ui_fixture.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

void ExpectNear(Vector3 got, Vector3 want, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << what << " component " << i;
}

// A point at `distance` along yaw `degrees` from `from`.
Vector3 AtYaw(Vector3 from, float degrees, float distance) {
    const float t = glm::radians(degrees);
    return from + Vector3(std::sin(t), 0, std::cos(t)) * distance;
}

class UtilitiesTest : public test::EngineTest {
protected:
    // A node with a Utilities component, at `position` with yaw `yaw`.
    Utilities& Make(Vector3 position, float yaw) {
        SceneNode* n = engine().CreateNode("u");
        n->SetPosition(position);
        n->SetEulerAngles({0, yaw, 0});
        return *n->AddComponent<Utilities>();
    }
};

TEST_F(UtilitiesTest, DirectionsFromAngles) {
    struct Case {
        float angle;
        Vector3 want;
    } cases[] = {{0, {0, 0, -1}}, {90, {1, 0, 0}}, {180, {0, 0, 1}}, {-90, {-1, 0, 0}}};
    for (const Case& c : cases)
        ExpectNear(Utilities::GetDirectionVectorFromAngle(c.angle), c.want, "direction " + std::to_string(c.angle));

    // The circle point follows the yaw convention instead (+z at 0) and draws nothing.
    Random::InitState(8);
    const uint32_t next = Random::NextU32();
    Random::InitState(8);
    for (int i = 0; i < 3; ++i) ExpectNear(Utilities::RandomPointInCircle(2, 90), {2, 0, 0}, "circle at 90");
    ExpectNear(Utilities::RandomPointInCircle(3, 0), {0, 0, 3}, "circle at 0");
    ExpectNear(Utilities::RandomPointInCircle(1, 225), {-std::sqrt(0.5f), 0, -std::sqrt(0.5f)}, "circle at 225");
    EXPECT_EQ(Random::NextU32(), next);
}

TEST_F(UtilitiesTest, DirectionInArcTurnsAboutWorldZ) {
    // Equal ends fix the angle.
    ExpectNear(Utilities::GetDirectionInArc(90, 90, {1, 0, 5}), {0, 1, 5}, "x turned to y, z kept");
    ExpectNear(Utilities::GetDirectionInArc(180, 180, {1, 2, 0}), {-1, -2, 0}, "half turn");

    // Otherwise the angle is one shared-generator draw between the ends.
    Random::InitState(31);
    const float a = glm::radians(Random::Range(10.0f, 80.0f));
    Random::InitState(31);
    const Vector3 got = Utilities::GetDirectionInArc(10, 80, {1, 0, 0});
    ExpectNear(got, {std::cos(a), std::sin(a), 0}, "drawn angle");
    EXPECT_GT(got.x, std::cos(glm::radians(80.0f)) - 1e-6f);
    EXPECT_GT(got.y, std::sin(glm::radians(10.0f)) - 1e-6f);
}

TEST_F(UtilitiesTest, AnglesAndPlanesFollowTheNodesWorldYaw) {
    // The node sits at its parent's origin: only its world transform says where and which way.
    SceneNode* parent = engine().CreateNode("parent");
    parent->SetPosition({1, 2, 3});
    parent->SetEulerAngles({0, -30, 0});  // reported as yaw 330
    SceneNode* child = parent->CreateChild("child");
    Utilities& u = *child->AddComponent<Utilities>();
    const SceneNode& t = *child;
    EXPECT_NEAR(u.AngleMin(t, 10), 340, 1e-3);
    EXPECT_NEAR(u.AngleMax(t, 10), 340, 1e-3);
    ExpectNear(u.Position(t), {1, 2, 3}, "position");

    // Min plane along yaw 330 + 30 = 0 faces +x; the max plane faces -x.
    const Plane minP = u.MinPlane(t, 30);
    const Plane maxP = u.MaxPlane(t, 30);
    ExpectNear(minP.normal, {1, 0, 0}, "min normal");
    ExpectNear(maxP.normal, {-1, 0, 0}, "max normal");
    EXPECT_NEAR(minP.distance, -1, 1e-5);
    EXPECT_NEAR(maxP.distance, 1, 1e-5);
    // Both pass through the node and contain the direction they are built along.
    for (const Plane& p : {minP, maxP}) {
        EXPECT_NEAR(p.GetDistanceToPoint(t.position()), 0, 1e-5);
        EXPECT_NEAR(p.GetDistanceToPoint(t.position() + Vector3(0, 7, 4)), 0, 1e-5);
    }

    // Along yaw 330 + 120 = 90: min faces -z, max faces +z.
    ExpectNear(u.MinPlane(t, 120).normal, {0, 0, -1}, "min normal at 90");
    ExpectNear(u.MaxPlane(t, 120).normal, {0, 0, 1}, "max normal at 90");
}

TEST_F(UtilitiesTest, IsInRangePassesAllButTheWedgeBehind) {
    const Vector3 at(5, 1, -2);
    Utilities& u = Make(at, 0);
    struct Case {
        float yaw;
        bool want;
    } cases[] = {
        {0, true}, {44, true}, {90, true}, {130, true}, {140, false}, {180, false},
        {220, false}, {230, true}, {270, true}, {316, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(u.IsInRange(u.node(), AtYaw(at, c.yaw, 5), 10, 45, -45), c.want) << "yaw " << c.yaw;

    // Distance: Range itself passes, beyond it fails whatever the direction.
    EXPECT_TRUE(u.IsInRange(u.node(), at + Vector3(0, 0, 10), 10, 45, -45));
    EXPECT_FALSE(u.IsInRange(u.node(), at + Vector3(0, 0, 10.01f), 10, 45, -45));
    EXPECT_FALSE(u.IsInRange(u.node(), at + Vector3(0, 11, 0), 10, 45, -45)) << "height counts in the distance";
    // A point at the node is on neither side.
    EXPECT_FALSE(u.IsInRange(u.node(), at, 10, 45, -45));
}

TEST_F(UtilitiesTest, IsInRangeTakesMaxAngleBeforeMinAngle) {
    // min 0 passes +x, max 90 passes +z; swapped they would pass -z and -x.
    Utilities& u = Make({0, 0, 0}, 0);
    EXPECT_TRUE(u.IsInRange(u.node(), {1, 0, 1}, 10, 90, 0));
    EXPECT_FALSE(u.IsInRange(u.node(), {-1, 0, -1}, 10, 90, 0));
}

TEST_F(UtilitiesTest, WedgeTurnsWithTheNode) {
    const Vector3 at(0, 0, 0);
    Utilities& u = Make(at, 90);
    EXPECT_TRUE(u.IsInRange(u.node(), AtYaw(at, 90, 3), 10, 45, -45));
    EXPECT_FALSE(u.IsInRange(u.node(), AtYaw(at, 270, 3), 10, 45, -45));
    EXPECT_TRUE(u.IsInRange(u.node(), AtYaw(at, 0, 3), 10, 45, -45));
}

TEST_F(UtilitiesTest, RegisteredForSceneFiles) {
    const ComponentType* type = ComponentRegistry::Find("Utilities");
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->ops->fieldNames.empty());
}

class UtilitiesOnScreen : public test::UiTest {};

TEST_F(UtilitiesOnScreen, RectTransformToScreenSpaceFromPositionSizeScaleAndPivot) {
    struct Case {
        Vector2 pivot;
        float scale;
        ScreenRect expected;
    };
    // The element's pivot at (100, 200) on the screen; 50 x 20 units. The y takes one minus the pivot.
    const Case cases[] = {
        {{0.5f, 0.5f}, 1, {75, 190, 50, 20}},
        {{0, 0}, 1, {100, 180, 50, 20}},
        {{1, 1}, 1, {50, 200, 50, 20}},
        {{0.5f, 0.5f}, 2, {50, 180, 100, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pivot.x) + " scale " + std::to_string(c.scale));
        Load(test::CanvasJson(R"({"name": "E", "scale": [)" + std::to_string(c.scale) + ", " +
                              std::to_string(c.scale) + R"(, 1], "components": [)" +
                              test::RectJson({0, 0}, {0, 0}, c.pivot, {50, 20}, {100, 200}) + "]}"));
        EXPECT_EQ(Utilities::RectTransformToScreenSpace(Rect("Canvas/E")), c.expected);
    }
}

}  // namespace
}  // namespace shimmer
