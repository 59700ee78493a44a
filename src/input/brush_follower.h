// The brush followers: while the player presses and drags, a ray from the game
// camera through the finger finds the part under it on the input layers, and
// the brush node moves onto the hit (plus fixed offsets). The glitter follower
// also asks the game controller to lay glitter at the brush on every drag step.
#pragma once

#include "input/touch_manager.h"
#include "platform/render/camera.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/physics/physics.h"
#include "platform/core/scene_node.h"

namespace shimmer {

// What the two followers share: the same fields, handlers and steps.
class BrushFollower : public Component {
public:
    Ref<Camera> _Cam;
    bool _Move = false;              // declared for designers; nothing reads it
    LayerMask _InputLayer;
    RaycastHit _Hit;
    float _LayerPosZOffset = 1;      // added to the hit point's world z
    Vector3 externalOffset{0.0f};    // added to the hit point on all three axes

    void OnEnable() override;
    void OnDisable() override;

    bool dragging() const { return _Dragging; }
    const Vector3& brushPosition() const { return posOnLayer; }

    // The touch handlers (subscribed while enabled).
    void OnTouchDown(Vector3 pos);
    void OnTouchDrag(Vector3 pos);
    void OnTouchUp(Vector3 pos);

protected:
    template <class V>
    static void FollowerFields(V& v) {
        v("_Cam", &BrushFollower::_Cam);
        v("_Move", &BrushFollower::_Move);
        v("_InputLayer", &BrushFollower::_InputLayer);
        v("_LayerPosZOffset", &BrushFollower::_LayerPosZOffset);
        v("externalOffset", &BrushFollower::externalOffset);
    }
    // After the brush moved on a drag step.
    virtual void Dragged() {}

private:
    // Casts from the camera through `pos`; on a hit moves the node and returns true.
    bool CastAndMove(Vector3 pos);

    Vector3 startingPos{0.0f};  // declared; no operation reads or writes it
    bool _Dragging = false;
    Vector3 offset{0.0f};       // declared; no operation reads it
    Vector3 posOnLayer{0.0f};
    bool warnedNoCamera_ = false;
};

class GlueMovementController : public BrushFollower {
public:
    static constexpr const char* kTypeName = "GlueMovementController";

    template <class V>
    static void Fields(V& v) {
        FollowerFields(v);
    }
};

class GlitterMovementController : public BrushFollower {
public:
    static constexpr const char* kTypeName = "GlitterMovementController";

    // How far around the brush glitter is laid as well: 0 only under it; more,
    // also at six points this far out in the screen's plane (the speed upgrade
    // grows it).
    float _Reach = 0;

    template <class V>
    static void Fields(V& v) {
        FollowerFields(v);
        v("_Reach", &GlitterMovementController::_Reach);
    }

protected:
    void Dragged() override;

private:
    bool warnedNoController_ = false;
};

}  // namespace shimmer
