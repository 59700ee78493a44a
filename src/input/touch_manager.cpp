/*
 * Reads the pointer once per frame and raises the event that matches its state. Where there is a
 * mouse, touches are still read after it, so both can raise events in one frame.
 */
#include "input/touch_manager.h"

#include "platform/services/device.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"

namespace shimmer {

TouchManager* TouchManager::Instance() {
    Engine* e = Engine::CurrentOrNull();
    if (!e) return nullptr;
    // An empty search leaves the reference null, so the next call searches again.
    if (!_instance) {
        auto all = e->activeScene().FindAll<TouchManager>();
        _instance = all.empty() ? nullptr : all.front();
    }
    return _instance.Get();
}

void TouchManager::Update() {
    // Desktop builds and the editor take the mouse path; device builds read touches alone.
    if (Device::hasMouse()) {
        // Down is tested before held so that a press frame raises OnTouchDown and not a drag.
        // While the button stays held, OnTouchDrag is raised even if the mouse is still; a resting
        // finger raises OnTouchStationary instead.
        if (Input::GetMouseButtonDown(0)) OnTouchDown.Raise(Input::mousePosition());
        else if (Input::GetMouseButton(0)) OnTouchDrag.Raise(Input::mousePosition());
        else if (Input::GetMouseButtonUp(0)) OnTouchUp.Raise(Input::mousePosition());
        if (Input::GetMouseButton(0)) OnTouch.Raise(Input::mousePosition());
    }
    if (Input::touchCount() < 1) return;
    const Touch t = Input::GetTouch(0);
    const Vector3 pos(t.position.x, t.position.y, 0.0f);
    switch (t.phase) {
        case TouchPhase::Began: OnTouchDown.Raise(pos); break;
        case TouchPhase::Moved: OnTouchDrag.Raise(pos); break;
        case TouchPhase::Stationary: OnTouchStationary.Raise(pos); break;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled: OnTouchUp.Raise(pos); break;
    }
    if (t.phase != TouchPhase::Ended) OnTouch.Raise(pos);
}

}  // namespace shimmer
