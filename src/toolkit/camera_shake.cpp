/*
 * Shakes a camera node around its resting local position. ShakeCamera copies an asset's settings
 * into the component's own fields, and Update spends them: it offsets the node while shakeDuration
 * is positive, then puts it back. The resting position is taken in OnEnable, through the node that
 * Awake has settled on.
 */
#include "toolkit/camera_shake.h"

#include <string>

#include "platform/core/time.h"
#include "platform/services/log.h"
#include "platform/services/random.h"

namespace shimmer {

namespace {
// A uniformly random point inside the unit sphere, from the shared stream: points of
// the cube around it are drawn until one falls inside (about two draws on average).
Vector3 InsideUnitSphere() {
    for (;;) {
        const Vector3 p(Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f));
        // The squared length is enough to compare with a radius of 1: (0.8, 0.8, 0) gives 1.28 and
        // is drawn again.
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

const char* TypeName(CameraShakeType type) {
    for (const auto& [value, name] : EnumNames<CameraShakeType>::entries)
        if (value == type) return name;
    return "an unknown type";
}
}  // namespace

void CameraShake::Awake() {
    if (!camTransform) camTransform = &node();
}

void CameraShake::OnEnable() {
    if (SceneNode* cam = camTransform.Get()) originalPos = cam->localPosition();
}

void CameraShake::ShakeCamera(CameraShakeType type) {
    for (const CamShakeClass& entry : CamShakeList) {
        if (entry._Type != type) continue;
        const CameraShakeSO* settings = entry._CamShakeSO.Get();
        if (!settings) {
            Log::Error("CameraShake on \"" + node().PathName() + "\": the entry for " + TypeName(type) +
                       " has no _CamShakeSO; no shake starts");
            return;
        }
        shakeDuration = settings->shakeDuration;
        shakeAmount = settings->shakeAmount;
        decreaseFactor = settings->decreaseFactor;
        return;
    }
    Log::Error("CameraShake on \"" + node().PathName() + "\": CamShakeList has no entry for " + TypeName(type) +
               "; no shake starts");
}

void CameraShake::Update() {
    SceneNode* cam = camTransform.Get();
    if (!cam) return;
    if (shakeDuration > 0) {
        cam->SetLocalPosition(originalPos + InsideUnitSphere() * shakeAmount);
        // A duration of 1 with a decreaseFactor of 2 shakes for about half a second.
        shakeDuration -= Time::deltaTime() * decreaseFactor;
    } else {
        shakeDuration = 0;
        // Written only when the node is off its place, so a camera at rest is not set anew each
        // frame.
        if (cam->localPosition() != originalPos) cam->SetLocalPosition(originalPos);
    }
}

}  // namespace shimmer
