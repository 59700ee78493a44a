// Geometric helpers for scenes: points and directions from angles, and a
// distance-and-angle test about a node.
//
// All arithmetic is single precision; angles in degrees are turned into
// radians by glm::radians (a multiplication by π/180 as a float). Directions in the horizontal plane
// follow the yaw convention: yaw θ points along (sin θ, 0, cos θ).
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/scene_node.h"
#include "platform/render/quad_batch.h"

namespace shimmer {

class UiRect;

// A plane: the points p with dot(normal, p) + distance == 0; `normal` has unit length.
struct Plane {
    Vector3 normal{0.0f};
    float distance = 0.0f;

    Plane() = default;
    // The plane through `inPoint` facing `inNormal` (normalised here; a near-zero
    // normal gives a zero normal).
    Plane(Vector3 inNormal, Vector3 inPoint);

    // Signed distance of `point` from the plane, positive on the side the normal faces.
    float GetDistanceToPoint(Vector3 point) const { return glm::dot(normal, point) + distance; }
};

// A component without fields; scenes place it so that other logic can reach
// these operations through a node.
class Utilities : public Component {
public:
    static constexpr const char* kTypeName = "Utilities";

    // The element's rectangle on the screen from its size, its world scale, its
    // world position and its pivot: x = px - w * pivot.x, y = py - h * (1 - pivot.y)
    // (one minus the pivot, as the coin flights were tuned with). Under a
    // screen-space canvas the world position is in screen pixels.
    static ScreenRect RectTransformToScreenSpace(UiRect& transform);

    // The point on the horizontal circle of `radius` at yaw `angle` degrees
    // (nothing random is drawn).
    static Vector3 RandomPointInCircle(float radius, float angle);

    // `forwardVector` turned about the world z axis by a random angle from
    // `minAngle` to `maxAngle` degrees (shared generator, both ends included).
    static Vector3 GetDirectionInArc(float minAngle, float maxAngle, Vector3 forwardVector);

    // The horizontal direction for `angle` degrees: -z at 0, +x at 90.
    static Vector3 GetDirectionVectorFromAngle(float angle);

    // The yaw of `t` plus `angle`, in degrees.
    float AngleMin(const SceneNode& t, float angle) const;
    // The same as AngleMin; kept as its own name for the upper side of an arc.
    float AngleMax(const SceneNode& t, float angle) const;

    // The world position of `t`.
    Vector3 Position(const SceneNode& t) const;

    // The vertical plane through `t` along yaw (yaw of t + minAngle), facing
    // dir × down = (cos θ, 0, -sin θ).
    Plane MinPlane(const SceneNode& t, float minAngle) const;
    // The vertical plane through `t` along yaw (yaw of t + maxAngle), facing
    // dir × up = (-cos θ, 0, sin θ).
    Plane MaxPlane(const SceneNode& t, float maxAngle) const;

    // Whether `point` lies within `Range` of `t` and on the facing side of its
    // min plane or of its max plane (either is enough). For -45..45 about a node
    // of yaw 0 every direction passes except the wedge from yaw 135 to 225
    // behind it; a point at the node itself fails. Note the order: maxAngle first.
    bool IsInRange(const SceneNode& t, Vector3 point, float Range, float maxAngle, float minAngle) const;

    // No designer fields.
    template <class V>
    static void Fields(V&) {}

private:
    // A unit 2D vector at a random angle from minAngle to maxAngle degrees.
    static Vector2 InsideArc(float minAngle, float maxAngle);
};

}  // namespace shimmer
