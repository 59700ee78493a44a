/*
 * Turns injected events into input state that holds still for a frame. The Inject methods queue
 * events; BeginFrame clears the last frame's edges, then passes waiting and new events to Apply,
 * which updates touches, buttons, keys and the pointer. An event that would hide an earlier change
 * of the same frame is held back: a press and lift arriving together show as Began in one frame
 * and Ended in the next. BeginFrame therefore has to run before the frame's code reads Input.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <string>

#include "platform/services/log.h"

namespace shimmer {

namespace {
bool IsLift(TouchPhase p) { return p == TouchPhase::Ended || p == TouchPhase::Cancelled; }
}  // namespace

InputSystem::InputSystem() {
    // Enough for any real frame; the queues only grow past this under a flood of events.
    queue_.reserve(64);
    deferred_.reserve(16);
    touches_.reserve(10);
    lastPositions_.reserve(10);
}

InputSystem* InputSystem::Current() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->GetSystem<InputSystem>() : nullptr;
}

void InputSystem::InjectTouch(int fingerId, TouchPhase phase, Vector2 position) {
    queue_.push_back({EventKind::Touch, fingerId, phase, false, position});
}

void InputSystem::InjectMouseButton(int button, bool down) {
    // Apply indexes the button arrays with this number unchecked, so a bad one has to stop here.
    if (!ValidButton(button)) {
        Log::Warning("InputSystem: mouse button " + std::to_string(button) + " is not one of 0-2; ignored");
        return;
    }
    queue_.push_back({EventKind::MouseButton, button, TouchPhase::Began, down, {}});
}

void InputSystem::InjectMousePosition(Vector2 position) {
    queue_.push_back({EventKind::MousePosition, 0, TouchPhase::Began, false, position});
}

void InputSystem::InjectKey(KeyCode key, bool down) {
    // Apply uses the key's value directly as an array index, so a key whose KeyIndex differs from
    // that value is dropped.
    if (key == KeyCode::None || KeyIndex(key) != static_cast<int>(key)) return;
    queue_.push_back({EventKind::Key, static_cast<int>(key), TouchPhase::Began, down, {}});
}

void InputSystem::ReleaseAll() { queue_.push_back({EventKind::ReleaseAll, 0, TouchPhase::Cancelled, false, {}}); }

Touch* InputSystem::FindTouch(int fingerId) {
    for (Touch& t : touches_)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

void InputSystem::BeginFrame() {
    // Fingers lifted last frame are gone; the others rest unless an event moves them.
    for (size_t i = touches_.size(); i-- > 0;) {
        // Going from the back keeps the indices still to visit valid. touches_ and lastPositions_
        // are parallel, so both lose the same index.
        if (IsLift(touches_[i].phase)) {
            touches_.erase(touches_.begin() + static_cast<std::ptrdiff_t>(i));
            lastPositions_.erase(lastPositions_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (size_t i = 0; i < touches_.size(); ++i) {
        touches_[i].phase = TouchPhase::Stationary;
        touches_[i].deltaPosition = Vector2(0.0f);
        lastPositions_[i] = touches_[i].position;
    }
    std::fill(std::begin(mouseDown_), std::end(mouseDown_), false);
    std::fill(std::begin(mouseUp_), std::end(mouseUp_), false);
    std::fill(std::begin(keyDown_), std::end(keyDown_), false);
    std::fill(std::begin(keyUp_), std::end(keyUp_), false);

    // Events held back last frame come first, then this frame's, in order. Once one
    // event of a finger, button or key waits, the later ones of the same target wait
    // behind it, so their order is kept.
    deferred_.insert(deferred_.end(), queue_.begin(), queue_.end());
    // Emptied before the swap so that deferred_ starts with nothing waiting; the two vectors trade
    // buffers and keep their capacity.
    queue_.clear();
    queue_.swap(deferred_);  // queue_ now holds the work; deferred_ collects what waits
    for (size_t i = 0; i < queue_.size(); ++i) {
        const Event& e = queue_[i];
        bool waits = false;
        for (const Event& d : deferred_)
            if (d.kind == e.kind && d.id == e.id) waits = true;
        if (waits || !Apply(e)) deferred_.push_back(e);
    }
    queue_.clear();
}

// Returns true when the event is used up, even if it changed nothing, and false when it must wait
// for the next frame. State is untouched when it returns false, so the event can simply be tried
// again.
bool InputSystem::Apply(const Event& e) {
    switch (e.kind) {
        case EventKind::Touch: {
            Touch* t = FindTouch(e.id);
            if (!t) {
                if (IsLift(e.phase)) return true;  // a lift of a finger that never went down
                // Any event but a lift starts an unknown finger, and its phase becomes Began
                // whatever the event said.
                touches_.push_back({e.id, TouchPhase::Began, e.position, Vector2(0.0f)});
                lastPositions_.push_back(e.position);
                return true;
            }
            const size_t i = static_cast<size_t>(t - touches_.data());
            if (IsLift(t->phase)) return IsLift(e.phase);  // a new press of a lifted finger waits a frame
            if (IsLift(e.phase)) {
                if (t->phase == TouchPhase::Began) return false;  // let the press be seen first
                t->phase = e.phase;
            } else if (t->phase != TouchPhase::Began) {
                // Began for a finger already down counts as a move.
                t->phase = e.phase == TouchPhase::Stationary ? TouchPhase::Stationary : TouchPhase::Moved;
            }
            t->position = e.position;
            // Measured from the position at the start of the frame, so several moves add up: from
            // x = 10, moves to 14 and then 19 leave a delta of 9, not 5.
            t->deltaPosition = e.position - lastPositions_[i];
            return true;
        }
        case EventKind::MouseButton: {
            const int b = e.id;
            if (e.down) {
                // Already held, so there is nothing to do; returning false would make this event
                // and those behind it wait for no reason.
                if (mouseHeld_[b]) return true;
                // The release has to be seen first. For a held button, up, down, up in one frame
                // spreads over three: up now, down in the next, up in the one after.
                if (mouseUp_[b]) return false;
                mouseDown_[b] = mouseHeld_[b] = true;
            } else {
                if (!mouseHeld_[b]) return true;
                if (mouseDown_[b]) return false;
                mouseHeld_[b] = false;
                mouseUp_[b] = true;
            }
            return true;
        }
        case EventKind::MousePosition: mousePosition_ = e.position; return true;
        case EventKind::Key: {
            // Keys follow the same waiting rules as the mouse buttons.
            const int k = e.id;
            if (e.down) {
                if (keyHeld_[k]) return true;  // auto-repeat
                if (keyUp_[k]) return false;
                keyDown_[k] = keyHeld_[k] = true;
            } else {
                if (!keyHeld_[k]) return true;
                if (keyDown_[k]) return false;
                keyHeld_[k] = false;
                keyUp_[k] = true;
            }
            return true;
        }
        case EventKind::ReleaseAll: {
            // This does not wait for a press to be seen: a touch that began this frame turns
            // Cancelled at once, and a button or key pressed this frame reports both down and up.
            // Cancelled touches stay listed until the next BeginFrame removes them.
            for (Touch& t : touches_)
                if (!IsLift(t.phase)) t.phase = TouchPhase::Cancelled;
            for (int b = 0; b < kMouseButtons; ++b)
                if (mouseHeld_[b]) {
                    mouseHeld_[b] = false;
                    mouseUp_[b] = true;
                }
            for (int k = 0; k < kKeyCount; ++k)
                if (keyHeld_[k]) {
                    keyHeld_[k] = false;
                    keyUp_[k] = true;
                }
            return true;
        }
    }
    return true;
}

// ---- the facade ----

namespace {
// Looked up on each call, so the facade follows the current engine. When it is null, the queries
// answer false or zero.
const InputSystem* Sys() { return InputSystem::Current(); }
}  // namespace

int Input::touchCount() {
    const InputSystem* s = Sys();
    return s ? s->touchCount() : 0;
}

// An index is good for this frame only, since removing lifted fingers shifts the later ones down;
// follow a finger by its fingerId.
Touch Input::GetTouch(int index) {
    const InputSystem* s = Sys();
    if (!s || index < 0 || index >= s->touchCount()) {
        Log::Error("Input::GetTouch(" + std::to_string(index) + "): there are " + std::to_string(s ? s->touchCount() : 0) +
                   " touches this frame");
        return Touch{};
    }
    return s->touches()[static_cast<size_t>(index)];
}

bool Input::GetMouseButtonDown(int button) {
    const InputSystem* s = Sys();
    return s && s->GetMouseButtonDown(button);
}
bool Input::GetMouseButton(int button) {
    const InputSystem* s = Sys();
    return s && s->GetMouseButton(button);
}
bool Input::GetMouseButtonUp(int button) {
    const InputSystem* s = Sys();
    return s && s->GetMouseButtonUp(button);
}
Vector3 Input::mousePosition() {
    const InputSystem* s = Sys();
    return s ? Vector3(s->mousePosition(), 0.0f) : Vector3(0.0f);
}
bool Input::GetKeyDown(KeyCode key) {
    const InputSystem* s = Sys();
    return s && s->GetKeyDown(key);
}
bool Input::GetKey(KeyCode key) {
    const InputSystem* s = Sys();
    return s && s->GetKey(key);
}
bool Input::GetKeyUp(KeyCode key) {
    const InputSystem* s = Sys();
    return s && s->GetKeyUp(key);
}

}  // namespace shimmer
