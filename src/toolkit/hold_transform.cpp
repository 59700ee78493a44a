#include "toolkit/hold_transform.h"

#include <cmath>

#include "platform/render/camera.h"

namespace shimmer {

void SetFixedRotation::Update() { node().SetEulerAngles(_FixedRotation); }

void WorldRotationLock::Awake() { startRot = node().eulerAngles(); }

void WorldRotationLock::Update() { node().SetEulerAngles(startRot); }

void WorldPositionLock::Awake() { startPos = node().position(); }

void WorldPositionLock::Update() {
    const Vector3 current = node().position();
    pos = startPos;
    if (!X) pos.x = current.x;
    if (!Y) pos.y = current.y;
    if (!Z) pos.z = current.z;
    // Writing an unchanged position would still mark the subtree as moved.
    if (pos != current) node().SetPosition(pos);
}

namespace {
// The main camera's node. A camera whose node comes later in the scene may not be
// enabled yet while this one is created, so the tagged cameras are searched too.
SceneNode* MainCameraNode(const SceneNode& from) {
    if (Camera* cam = Camera::main()) return &cam->node();
    if (!from.scene()) return nullptr;
    for (Camera* cam : from.scene()->FindAll<Camera>())
        if (cam->enabled() && cam->node().CompareTag("MainCamera")) return &cam->node();
    return nullptr;
}
}  // namespace

void LookAt::Awake() {
    if (_LookAtCam) _Target = MainCameraNode(node());
}

void LookAt::Update() {
    SceneNode* target = _Target.Get();
    if (!target || _Lerp) return;
    SceneNode& n = node();
    const Vector3 toward = target->position() - n.position();
    const float length = glm::length(toward);
    // On top of the target (or with a target out at infinity) there is no way to face:
    // the node keeps its orientation.
    if (length > 1e-6f && std::isfinite(length)) {
        const Vector3 dir = toward / length;
        // Straight up or down, world up gives no sideways axis; world forward stands in.
        const Vector3 up = std::abs(dir.y) > 0.99999f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
        n.SetRotation(glm::quatLookAtLH(dir, up));
    }
    if (offset != Vector3(0.0f)) n.SetEulerAngles(n.eulerAngles() + offset);
}

}  // namespace shimmer
