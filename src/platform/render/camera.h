// Cameras: a perspective view from a node, and the mappings between screen
// pixels, the viewport and the world.
//
// The camera looks along its node's forward axis (+z, left-handed, y up) with
// its node's up as up; the node's scale is ignored. Screen points are pixels
// with the origin at the bottom-left corner, x right, y up; their z is a depth:
// the distance in front of the camera along its forward axis. The screen is the
// engine's (EngineDesc::screenWidth x screenHeight, 540 x 960 headless), and a
// camera draws into the part of it given by `rect`.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"

namespace shimmer {

class Camera : public Component {
public:
    static constexpr const char* kTypeName = "Camera";

    // Vertical field of view in degrees (0 < fov < 180).
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    // The viewport as fractions of the screen: x, y, width, height, from the bottom left.
    Vector4 rect{0.0f, 0.0f, 1.0f, 1.0f};

    ~Camera() override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // The first enabled camera on an active node tagged "MainCamera", in the
    // order they were enabled; null when there is none.
    static Camera* main();
    // Every enabled camera, in the order they were enabled.
    static const std::vector<Camera*>& allCameras();

    // The viewport in screen pixels: x, y, width, height.
    Vector4 pixelRect() const;
    float pixelWidth() const { return pixelRect().z; }
    float pixelHeight() const { return pixelRect().w; }
    // Width over height of the viewport.
    float aspect() const;

    // World to camera space (x right, y up, z forward).
    Matrix4 worldToCameraMatrix() const;
    // Camera space to clip space, left-handed, depth -1 (near) to 1 (far).
    Matrix4 projectionMatrix() const;

    // A ray from the near plane through a screen pixel (z ignored), with unit direction.
    Ray ScreenPointToRay(const Vector3& screenPoint) const;
    // Pixel x, y of a world point; z its depth in front of the camera (negative behind it).
    Vector3 WorldToScreenPoint(const Vector3& worldPoint) const;
    // The world point at pixel x, y and depth z.
    Vector3 ScreenToWorldPoint(const Vector3& screenPoint) const;
    // The same in viewport units (0..1 across the viewport).
    Ray ViewportPointToRay(const Vector3& viewportPoint) const;
    Vector3 WorldToViewportPoint(const Vector3& worldPoint) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewportPoint) const;

    template <class V>
    static void Fields(V& v) {
        v("fieldOfView", &Camera::fieldOfView);
        v("nearClipPlane", &Camera::nearClipPlane);
        v("farClipPlane", &Camera::farClipPlane);
        v("rect", &Camera::rect);
    }

private:
    // Tangent of half the vertical field of view (a bad field falls back to 60 degrees).
    float TanHalfFov() const;
};

}  // namespace shimmer
