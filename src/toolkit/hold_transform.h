// Components that hold a node's orientation or position in the world: a fixed
// orientation, the orientation or chosen axes of the position it had when
// created, and a look-at towards a target or the main camera.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/scene_node.h"

namespace shimmer {

// Sets its node's world Euler angles to `_FixedRotation` every frame.
class SetFixedRotation : public Component {
public:
    static constexpr const char* kTypeName = "SetFixedRotation";

    Vector3 _FixedRotation{0.0f};  // world Euler angles, degrees

    void Update() override;

    template <class V>
    static void Fields(V& v) {
        v("_FixedRotation", &SetFixedRotation::_FixedRotation);
    }
};

// Keeps its node at the world orientation it had when the component was created,
// however its parent turns.
class WorldRotationLock : public Component {
public:
    static constexpr const char* kTypeName = "WorldRotationLock";

    void Awake() override;
    void Update() override;

    template <class V>
    static void Fields(V&) {}

private:
    Vector3 startRot{0.0f};  // world Euler angles when created
};

// Holds the chosen axes of its node's world position at their values when the
// component was created; the other axes move freely.
class WorldPositionLock : public Component {
public:
    static constexpr const char* kTypeName = "WorldPositionLock";

    bool X = false;
    bool Y = false;
    bool Z = false;

    void Awake() override;
    void Update() override;

    template <class V>
    static void Fields(V& v) {
        v("X", &WorldPositionLock::X);
        v("Y", &WorldPositionLock::Y);
        v("Z", &WorldPositionLock::Z);
    }

private:
    Vector3 startPos{0.0f};  // world position when created
    Vector3 pos{0.0f};       // the position applied in the last frame
};

// Turns its node every frame so that its forward axis points at `_Target` (world
// up as up), then adds `offset` to its world Euler angles. With `_LookAtCam` the
// target is the main camera's node, taken when the component is created.
// `_Lerp` makes the component idle; `_LookAtSpeed` has no effect.
class LookAt : public Component {
public:
    static constexpr const char* kTypeName = "LookAt";

    bool _LookAtCam = false;
    bool _Lerp = false;
    float _LookAtSpeed = 10;
    Ref<SceneNode> _Target;
    Vector3 offset{0.0f};  // Euler angles added after turning

    void Awake() override;
    void Update() override;

    template <class V>
    static void Fields(V& v) {
        v("_LookAtCam", &LookAt::_LookAtCam);
        v("_Lerp", &LookAt::_Lerp);
        v("_LookAtSpeed", &LookAt::_LookAtSpeed);
        v("_Target", &LookAt::_Target);
        v("offset", &LookAt::offset);
    }
};

}  // namespace shimmer
