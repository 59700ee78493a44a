/*
 * Keeps the list of enabled cameras and maps points between the world, the viewport and screen
 * pixels. OnEnable and OnDisable maintain the list that main() and allCameras() read. The screen
 * mappings only convert pixels to viewport fractions or back through pixelRect(), leaving the
 * perspective to the viewport mappings, which scale by TanHalfFov() and aspect(). No result is
 * cached, so each call uses the node's pose, the fields and the screen size of that moment.
 */
#include "platform/render/camera.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/core/engine.h"
#include "platform/core/engine_local.h"
#include "platform/services/device.h"
#include "platform/services/log.h"
#include "platform/core/scene_node.h"

namespace shimmer {

namespace {
// The enabled cameras of the running engine.
EngineLocal<std::vector<Camera*>> g_enabled;
std::vector<Camera*>& Enabled() { return *g_enabled; }

// NaN fails both comparisons and so counts as bad.
bool GoodFov(float fov) { return fov > 0 && fov < 180; }
}  // namespace

Camera::~Camera() {
    // A camera destroyed with no engine running (a detached tree) was never enabled in one.
    if (Engine::CurrentOrNull()) std::erase(Enabled(), this);
}

void Camera::Awake() {
    // Only reports: the field keeps its bad value, and the fallback to 60 is made wherever the
    // angle is used.
    if (GoodFov(fieldOfView)) return;
    std::ostringstream s;
    s << "Camera on \"" << node().PathName() << "\": fieldOfView " << fieldOfView
      << " is outside 0-180 degrees; 60 is used";
    Log::Error(s.str());
}

void Camera::OnEnable() {
    auto& list = Enabled();
    // The search keeps a camera from being listed twice; appending keeps the order of enabling, on
    // which main() depends.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Camera::OnDisable() { std::erase(Enabled(), this); }

Camera* Camera::main() {
    if (!Engine::CurrentOrNull()) return nullptr;
    for (Camera* c : Enabled())
        if (c->node().CompareTag("MainCamera") && c->isActiveAndEnabled()) return c;
    return nullptr;
}

const std::vector<Camera*>& Camera::allCameras() {
    static const std::vector<Camera*> none;
    return Engine::CurrentOrNull() ? Enabled() : none;
}

Vector4 Camera::pixelRect() const {
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    return Vector4(rect.x * w, rect.y * h, rect.z * w, rect.w * h);
}

float Camera::aspect() const {
    const Vector4 r = pixelRect();
    // A viewport without height gives 1 instead of a division by zero.
    return r.w > 0 ? r.z / r.w : 1.0f;
}

float Camera::TanHalfFov() const {
    const float fov = GoodFov(fieldOfView) ? fieldOfView : 60.0f;
    return std::tan(glm::radians(fov * 0.5f));
}

Matrix4 Camera::worldToCameraMatrix() const {
    // Built from position and rotation alone, which leaves the node's scale out.
    const Matrix4 camToWorld = glm::translate(Matrix4(1.0f), node().position()) * glm::mat4_cast(node().rotation());
    return glm::inverse(camToWorld);
}

Matrix4 Camera::projectionMatrix() const {
    // The same fallback as in TanHalfFov(), so that what is drawn and what the point mappings
    // compute agree.
    const float fov = GoodFov(fieldOfView) ? fieldOfView : 60.0f;
    return glm::perspectiveLH_NO(glm::radians(fov), aspect(), nearClipPlane, farClipPlane);
}

Ray Camera::ViewportPointToRay(const Vector3& vp) const {
    const float t = TanHalfFov();
    // The direction in camera space through the point, at depth 1.
    const Vector3 local((vp.x * 2 - 1) * t * aspect(), (vp.y * 2 - 1) * t, 1.0f);
    const Quaternion rot = node().rotation();
    Ray ray;
    // `local` has depth 1, so multiplying by the near distance lands on the near plane. With a 90
    // degree field and aspect 2, viewport (1, 0.5) gives local (2, 0, 1).
    ray.origin = node().position() + rot * (local * nearClipPlane);
    ray.direction = glm::normalize(rot * local);
    return ray;
}

Vector3 Camera::WorldToViewportPoint(const Vector3& p) const {
    const Vector3 c = Vector3(worldToCameraMatrix() * Vector4(p, 1.0f));
    const float t = TanHalfFov();
    // At depth zero the point projects to infinity; keep the numbers finite.
    const float z = std::abs(c.z) > 1e-12f ? c.z : 1e-12f;
    return Vector3((c.x / (z * t * aspect()) + 1) * 0.5f, (c.y / (z * t) + 1) * 0.5f, c.z);
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& vp) const {
    const float t = TanHalfFov();
    const Vector3 local((vp.x * 2 - 1) * t * aspect() * vp.z, (vp.y * 2 - 1) * t * vp.z, vp.z);
    return node().position() + node().rotation() * local;
}

namespace {
Vector3 ScreenToViewport(const Vector4& r, const Vector3& s) {
    // Pixel 405 in a viewport starting at 270 and 270 wide gives 0.5. An empty viewport gives 0,
    // and the depth passes through.
    return Vector3(r.z > 0 ? (s.x - r.x) / r.z : 0.0f, r.w > 0 ? (s.y - r.y) / r.w : 0.0f, s.z);
}
Vector3 ViewportToScreen(const Vector4& r, const Vector3& v) { return Vector3(r.x + v.x * r.z, r.y + v.y * r.w, v.z); }
}  // namespace

Ray Camera::ScreenPointToRay(const Vector3& s) const { return ViewportPointToRay(ScreenToViewport(pixelRect(), s)); }

Vector3 Camera::WorldToScreenPoint(const Vector3& p) const { return ViewportToScreen(pixelRect(), WorldToViewportPoint(p)); }

Vector3 Camera::ScreenToWorldPoint(const Vector3& s) const { return ViewportToWorldPoint(ScreenToViewport(pixelRect(), s)); }

}  // namespace shimmer
