#include "input/touch_manager.h"

#include "platform/services/device.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"

namespace shimmer {

TouchManager::Event TouchManager::OnTouchDown;
TouchManager::Event TouchManager::OnTouchUp;
TouchManager::Event TouchManager::OnTouchDrag;
TouchManager::Event TouchManager::OnTouchStationary;
TouchManager::Event TouchManager::OnTouch;

TouchManager::TouchEvent TouchManager::TouchEvent::Of(void (*fn)(Vector3)) {
    TouchEvent e;
    e.plain_ = fn;
    return e;
}

void TouchManager::TouchEvent::operator()(Vector3 pos) const {
    if (plain_) {
        plain_(pos);
        return;
    }
    if (guarded_ && !alive_) return;
    fn_(receiver_, pos);
}

TouchManager::Event::Event() : list_(std::make_shared<const List>()) {}

void TouchManager::Event::Subscribe(const TouchEvent& e) {
    std::shared_ptr<const List> current = list_.load();
    std::shared_ptr<const List> next;
    do {
        auto copy = std::make_shared<List>(*current);
        copy->push_back(e);
        next = std::move(copy);
    } while (!list_.compare_exchange_weak(current, next));
}

void TouchManager::Event::Unsubscribe(const TouchEvent& e) {
    std::shared_ptr<const List> current = list_.load();
    std::shared_ptr<const List> next;
    do {
        auto copy = std::make_shared<List>(*current);
        // The last equal subscription goes, so a handler added twice and removed once stays once.
        for (size_t i = copy->size(); i-- > 0;)
            if ((*copy)[i] == e) {
                copy->erase(copy->begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        next = std::move(copy);
    } while (!list_.compare_exchange_weak(current, next));
}

void TouchManager::Event::Raise(Vector3 pos) const {
    const std::shared_ptr<const List> snapshot = list_.load();
    for (const TouchEvent& e : *snapshot) e(pos);
}

size_t TouchManager::Event::Count() const { return list_.load()->size(); }

void TouchManager::Event::Clear() { list_.store(std::make_shared<const List>()); }

TouchManager* TouchManager::Instance() {
    if (!_instance) {
        Engine* e = Engine::CurrentOrNull();
        if (!e) return nullptr;
        auto all = e->activeScene().FindAll<TouchManager>();
        _instance = all.empty() ? nullptr : all.front();
    }
    return _instance.Get();
}

void TouchManager::Update() {
    // Desktop builds and the editor take the mouse path; device builds read touches alone.
    if (Device::hasMouse()) {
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
