/*
 * Turns angles, node transforms and interface rectangles into directions, planes and screen
 * rectangles. IsInRange draws the parts together: it checks distance, then builds both planes from
 * the node's current yaw and position. Nothing is cached between calls, so a moved node needs no
 * refresh, while the functions that pick random angles advance the shared generator.
 */
#include "toolkit/utilities.h"

#include <cmath>

#include "platform/services/random.h"
#include "platform/ui/ui_rect.h"

namespace shimmer {

namespace {
constexpr Vector3 kUp(0.0f, 1.0f, 0.0f);
constexpr Vector3 kDown(0.0f, -1.0f, 0.0f);

float Yaw(const SceneNode& t) { return t.eulerAngles().y; }

// The horizontal direction of yaw `degrees`.
Vector3 YawDirection(float degrees) {
    const float rad = glm::radians(degrees);
    return Vector3(std::sin(rad), 0.0f, std::cos(rad));
}
}  // namespace

Plane::Plane(Vector3 inNormal, Vector3 inPoint) {
    const float len = glm::length(inNormal);
    // Avoids dividing by a length near zero. With the zero normal, distance is zero too, so
    // GetDistanceToPoint returns 0 for every finite point.
    normal = len > 1e-5f ? inNormal / len : Vector3(0.0f);
    distance = -glm::dot(normal, inPoint);
}

Vector3 Utilities::RandomPointInCircle(float radius, float angle) {
    const float t = glm::radians(angle);
    return Vector3(radius * std::sin(t), radius * 0.0f, radius * std::cos(t));
}

Vector3 Utilities::GetDirectionInArc(float minAngle, float maxAngle, Vector3 forwardVector) {
    const float a = glm::radians(Random::Range(minAngle, maxAngle));
    const float c = std::cos(a);
    const float s = std::sin(a);
    // Only x and y turn: (1, 0, 0) at 90 degrees becomes about (0, 1, 0), while (0, 0, 1) is
    // unchanged.
    return Vector3(forwardVector.x * c - forwardVector.y * s, forwardVector.x * s + forwardVector.y * c,
                   forwardVector.z);
}

Vector2 Utilities::InsideArc(float minAngle, float maxAngle) {
    const float t = Random::Range(glm::radians(minAngle), glm::radians(maxAngle));
    return Vector2(std::cos(t), std::sin(t));
}

Vector3 Utilities::GetDirectionVectorFromAngle(float angle) {
    const float t = glm::radians(angle);
    return Vector3(std::sin(t), 0.0f, -std::cos(t));
}

float Utilities::AngleMin(const SceneNode& t, float angle) const { return Yaw(t) + angle; }

float Utilities::AngleMax(const SceneNode& t, float angle) const { return Yaw(t) + angle; }

Vector3 Utilities::Position(const SceneNode& t) const { return t.position(); }

Plane Utilities::MinPlane(const SceneNode& t, float minAngle) const {
    const Vector3 dir = YawDirection(Yaw(t) + minAngle);
    return Plane(glm::cross(dir, kDown), t.position());
}

Plane Utilities::MaxPlane(const SceneNode& t, float maxAngle) const {
    const Vector3 dir = YawDirection(Yaw(t) + maxAngle);
    return Plane(glm::cross(dir, kUp), t.position());
}

bool Utilities::IsInRange(const SceneNode& t, Vector3 point, float Range, float maxAngle, float minAngle) const {
    const Vector3 p = t.position();
    const float dx = p.x - point.x, dy = p.y - point.y, dz = p.z - point.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > Range) return false;
    const Plane minPlane = MinPlane(t, minAngle);
    const Plane maxPlane = MaxPlane(t, maxAngle);
    // Both planes pass through p, so the dot product with this offset is already the signed
    // distance. The normals are horizontal, so height counts only in the range test above.
    const Vector3 d = point - p;
    // Either side is enough: the test is a union of two half-spaces, not a wedge.
    if (glm::dot(d, minPlane.normal) > 0.0f) return true;
    return glm::dot(d, maxPlane.normal) > 0.0f;
}

ScreenRect Utilities::RectTransformToScreenSpace(UiRect& transform) {
    // Placement comes first because the size, scale and position are read below.
    transform.PlaceChain();
    const Vector2 size = transform.rectSize();
    const Vector3 scale = transform.node().lossyScale();
    const Vector3 p = transform.node().position();
    const float w = size.x * scale.x, h = size.y * scale.y;
    // A 200 by 100 element at (300, 400) with pivot (0.5, 0) gives x = 200 and y = 300.
    return {p.x - w * transform.pivot.x, p.y - h * (1.0f - transform.pivot.y), w, h};
}

}  // namespace shimmer
