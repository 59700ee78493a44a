/*
 * Moves a brush node to where the pointer's ray meets the input layers and, for the glitter
 * follower, lays glitter there. The handlers receive TouchManager's events between OnEnable and
 * OnDisable: a press sets _Dragging, drags act only while it is set, and a release clears it.
 * CastAndMove stores the position in posOnLayer, which Dragged reads back through brushPosition.
 */
#include "input/brush_follower.h"

#include <cmath>

#include "flow/game_controller.h"
#include "platform/services/log.h"

namespace shimmer {

namespace {
using TouchEvent = TouchManager::TouchEvent;
}

void BrushFollower::OnEnable() {
    TouchManager::OnTouchDown.Subscribe(TouchEvent::Bind<&BrushFollower::OnTouchDown>(this, "OnTouchDown"));
    TouchManager::OnTouchDrag.Subscribe(TouchEvent::Bind<&BrushFollower::OnTouchDrag>(this, "OnTouchDrag"));
    TouchManager::OnTouchUp.Subscribe(TouchEvent::Bind<&BrushFollower::OnTouchUp>(this, "OnTouchUp"));
}

void BrushFollower::OnDisable() {
    // Each handler is built anew from the same receiver, method and name as in OnEnable, so a
    // change to one list has to be made in both.
    TouchManager::OnTouchDown.Unsubscribe(TouchEvent::Bind<&BrushFollower::OnTouchDown>(this, "OnTouchDown"));
    TouchManager::OnTouchDrag.Unsubscribe(TouchEvent::Bind<&BrushFollower::OnTouchDrag>(this, "OnTouchDrag"));
    TouchManager::OnTouchUp.Unsubscribe(TouchEvent::Bind<&BrushFollower::OnTouchUp>(this, "OnTouchUp"));
}

bool BrushFollower::CastAndMove(Vector3 pos) {
    if (!_Cam) {
        if (!warnedNoCamera_)
            Log::Error(std::string(type().name) + " on \"" + node().PathName() + "\": _Cam is not set; the brush stays");
        warnedNoCamera_ = true;
        return false;
    }
    if (!Physics::Raycast(_Cam->ScreenPointToRay(pos), Physics::kInfinity, _InputLayer, _Hit) || !_Hit.collider)
        return false;
    const Vector3 h = _Hit.point;
    // Both z offsets add up: a hit at z 2 with _LayerPosZOffset 1 and externalOffset.z 0.5 puts
    // the brush at z 3.5.
    posOnLayer = Vector3(h.x + externalOffset.x, h.y + externalOffset.y, (h.z + _LayerPosZOffset) + externalOffset.z);
    node().SetPosition(posOnLayer);
    return true;
}

void BrushFollower::OnTouchDown(Vector3 pos) {
    if (!node().activeSelf()) return;
    _Hit.Clear();
    _Dragging = true;  // before the cast: a press that misses still starts a drag
    CastAndMove(pos);
}

void BrushFollower::OnTouchDrag(Vector3 pos) {
    if (!node().activeSelf() || !_Dragging) return;
    _Hit.Clear();
    if (CastAndMove(pos)) Dragged();
}

void BrushFollower::OnTouchUp(Vector3) { _Dragging = false; }

void GlitterMovementController::Dragged() {
    if (!GameController::Instance) {
        if (!warnedNoController_)
            Log::Error("GlitterMovementController: there is no GameController to lay glitter");
        warnedNoController_ = true;
        return;
    }
    const Vector3 at = brushPosition();
    GameController::Instance->GenerateGlitterParticle(at);
    // The negated comparison rejects NaN along with zero and negative reaches; isfinite catches
    // infinity.
    if (!(_Reach > 0) || !std::isfinite(_Reach)) return;
    // Six points around the brush; the spacing rule keeps them from crowding.
    constexpr float kSin60 = 0.8660254f;
    // Unit-circle points 60 degrees apart; a _Reach of 0.2 turns the second into an offset of
    // about (0.1, 0.173), with z unchanged.
    static constexpr float kRing[6][2] = {{1, 0}, {0.5f, kSin60}, {-0.5f, kSin60}, {-1, 0}, {-0.5f, -kSin60}, {0.5f, -kSin60}};
    for (const auto& d : kRing)
        GameController::Instance->GenerateGlitterParticle(at + Vector3(d[0] * _Reach, d[1] * _Reach, 0.0f));
}

}  // namespace shimmer
