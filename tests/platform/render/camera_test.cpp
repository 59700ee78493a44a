// Cameras: screen to ray to world hit to screen, the projection's edges and
// handedness, the main camera.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/camera.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Checks the camera's conversions between screen pixels, rays and world points, and which camera
// counts as the main one. Cameras come from one helper that configures a node while inactive and
// then wakes it, so the checks see a camera that started with its final values. The conversions
// are tested as a round trip through a physics raycast and against hand-worked trigonometry for a
// 540 by 960 screen. The main-camera checks depend on the order in which cameras are enabled.
class CameraTest : public test::EngineTest {
protected:
    // The node is switched off before the component is added, so the tag, pose and field of view
    // are in place when the camera wakes; the bad field of view test relies on this.
    Camera* MakeCamera(const std::string& name, Vector3 pos, Vector3 euler, float fov = 40, const char* tag = "MainCamera") {
        SceneNode* n = engine().CreateNode(name);
        n->SetActive(false);
        n->SetTag(tag);
        n->SetPosition(pos);
        n->SetEulerAngles(euler);
        auto* cam = n->AddComponent<Camera>();
        cam->fieldOfView = fov;
        n->SetActive(true);
        return cam;
    }
};

TEST_F(CameraTest, ScreenToRayToWorldHitToScreenComesBack) {
    SceneNode* wall = engine().CreateNode("Wall");
    wall->SetActive(false);
    wall->AddComponent<BoxCollider>()->size = Vector3(100, 100, 1);
    wall->SetActive(true);
    const Vector3 pixels[] = {{270, 480, 0}, {0, 0, 0}, {539, 959, 0}, {100, 800, 0}, {400, 90, 0}};
    // Straight ahead, and turned and raised (still looking at the wall).
    for (Vector3 euler : {Vector3(0, 0, 0), Vector3(10, -15, 5)}) {
        Camera* cam = MakeCamera("Cam", {1, 2, -10}, euler);
        for (const Vector3& px : pixels) {
            const Ray ray = cam->ScreenPointToRay(px);
            EXPECT_NEAR(glm::length(ray.direction), 1, 1e-5);
            // The near distance is measured along the camera's forward axis, so an oblique ray
            // covers more: at pixel (0, 0) with a 40 degree view, about 1.084 times the near
            // distance.
            EXPECT_NEAR(glm::distance(ray.origin, cam->node().position()), cam->nearClipPlane / glm::dot(ray.direction, cam->node().forward()), 1e-4)
                << "the ray starts on the near plane";
            RaycastHit hit;
            ASSERT_TRUE(Physics::Raycast(ray, Physics::kInfinity, LayerMask::All(), hit));
            const Vector3 back = cam->WorldToScreenPoint(hit.point);
            EXPECT_NEAR(back.x, px.x, 1e-2) << px.x << "," << px.y;
            EXPECT_NEAR(back.y, px.y, 1e-2);
            // The screen z is depth along forward, not straight-line distance, and
            // ScreenToWorldPoint needs that depth to recover the hit point.
            EXPECT_NEAR(back.z, glm::dot(hit.point - cam->node().position(), cam->node().forward()), 1e-3);
            const Vector3 again = cam->ScreenToWorldPoint(back);
            EXPECT_NEAR(glm::distance(again, hit.point), 0, 1e-3);
        }
        engine().DestroyImmediate(cam->node());
    }
}

TEST_F(CameraTest, ProjectionEdgesAndHandedness) {
    Camera* cam = MakeCamera("Cam", {0, 0, -10}, {0, 0, 0}, 40);
    EXPECT_EQ(cam->pixelRect(), Vector4(0, 0, 540, 960)) << "the headless screen";
    EXPECT_FLOAT_EQ(cam->aspect(), 540.0f / 960.0f);
    const float top = 10 * std::tan(glm::radians(20.0f));  // half the view's height at 10 units
    EXPECT_NEAR(cam->WorldToScreenPoint({0, top, 0}).y, 960, 1e-2);
    EXPECT_NEAR(cam->WorldToScreenPoint({0, -top, 0}).y, 0, 1e-2);
    // Half the width is 3.64 * 0.5625, about 2.05 units, which lands on the right edge.
    EXPECT_NEAR(cam->WorldToScreenPoint({top * cam->aspect(), 0, 0}).x, 540, 1e-2);
    // Left-handed, looking along +z: +x is to the right, +y up on the screen.
    const Vector3 right = cam->WorldToScreenPoint({1, 0, 0});
    EXPECT_GT(right.x, 270);
    EXPECT_NEAR(right.y, 480, 1e-3);
    EXPECT_NEAR(right.z, 10, 1e-5);
    const Ray center = cam->ScreenPointToRay({270, 480, 0});
    EXPECT_NEAR(center.direction.z, 1, 1e-6);
    // A camera turned by yaw 90 (to its right) looks along +x; the point is 10 ahead, 5 along -z.
    cam->node().SetEulerAngles({0, 90, 0});
    EXPECT_NEAR(cam->ScreenPointToRay({270, 480, 0}).direction.x, 1, 1e-5);
    // Five units to the side is outside the view's half width of 2.05, so x comes out near 929,
    // past the screen edge; only the side is checked.
    EXPECT_GT(cam->WorldToScreenPoint({10, 0, -15}).x, 270) << "turned right to face +x, -z is on the right";
    // The viewport: the right half of the screen.
    cam->node().SetEulerAngles({0, 0, 0});
    // The viewport starts at pixel 270 and is 270 wide, so a point on the view axis lands at 270 +
    // 135 = 405.
    cam->rect = Vector4(0.5f, 0, 0.5f, 1);
    EXPECT_NEAR(cam->WorldToScreenPoint({0, 0, 0}).x, 405, 1e-3);
}

TEST_F(CameraTest, MainIsTheFirstEnabledTaggedCamera) {
    EXPECT_EQ(Camera::main(), nullptr);
    MakeCamera("Side", {0, 0, 0}, {0, 0, 0}, 60, "Untagged");
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* first = MakeCamera("First", {0, 0, 0}, {0, 0, 0});
    Camera* second = MakeCamera("Second", {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(Camera::main(), first);
    first->SetEnabled(false);
    EXPECT_EQ(Camera::main(), second);
    first->SetEnabled(true);
    EXPECT_EQ(Camera::main(), second) << "enabled again, it comes after";
    // Retagging takes effect without disabling the camera. Second stays enabled but untagged, so
    // destroying First below leaves no main camera.
    second->node().SetTag("Untagged");
    EXPECT_EQ(Camera::main(), first);
    engine().DestroyImmediate(first->node());
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(CameraTest, BadFieldOfViewIsReportedAndReplaced) {
    Camera* cam = MakeCamera("Cam", {0, 0, -10}, {0, 0, 0}, 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "fieldOfView"));
    // Half of the substituted 60 degrees gives 10 * tan(30°), about 5.77 units, at the top edge.
    const float top = 10 * std::tan(glm::radians(30.0f));
    EXPECT_NEAR(cam->WorldToScreenPoint({0, top, 0}).y, 960, 1e-2) << "60 degrees stand in";
}

}  // namespace
}  // namespace shimmer
