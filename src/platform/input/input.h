// Pointer and key input: touches with phases, the mouse buttons' edges and
// position, and keys that went down this frame.
//
// Input arrives as events, from the device backend (backend/sdl) or injected
// by tests, scripts and the bot, and is queued. At the start of every frame the
// InputSystem turns the queue into this frame's state, which the Input facade
// reads for the rest of the frame. Screen positions are pixels with the origin
// at the bottom-left corner, y up.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"

namespace shimmer {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

template <>
struct EnumNames<TouchPhase> {
    static constexpr std::pair<TouchPhase, const char*> entries[] = {
        {TouchPhase::Began, "Began"},   {TouchPhase::Moved, "Moved"},         {TouchPhase::Stationary, "Stationary"},
        {TouchPhase::Ended, "Ended"},   {TouchPhase::Cancelled, "Cancelled"},
    };
};

// The keys the game reads.
enum class KeyCode { None, UpArrow, DownArrow, LeftArrow, RightArrow, Space, Return, Escape };

template <>
struct EnumNames<KeyCode> {
    static constexpr std::pair<KeyCode, const char*> entries[] = {
        {KeyCode::None, "None"},           {KeyCode::UpArrow, "UpArrow"}, {KeyCode::DownArrow, "DownArrow"},
        {KeyCode::LeftArrow, "LeftArrow"}, {KeyCode::RightArrow, "RightArrow"}, {KeyCode::Space, "Space"},
        {KeyCode::Return, "Return"},       {KeyCode::Escape, "Escape"},
    };
};

// One finger on the screen in this frame.
struct Touch {
    int fingerId = -1;
    TouchPhase phase = TouchPhase::Cancelled;
    Vector2 position{0.0f};
    // Movement since the previous frame, in pixels.
    Vector2 deltaPosition{0.0f};
};

// The engine system that owns the input state.
class InputSystem final : public EngineSystem {
public:
    static constexpr int kMouseButtons = 3;  // 0 primary, 1 secondary, 2 middle

    InputSystem();

    // The current engine's input system, or null when there is none.
    static InputSystem* Current();

    // ---- feeding (device backend, tests, scripts, the bot) ----
    // A finger event. Began starts a finger (a began for a finger already down is
    // taken as a move); Moved and Stationary update one (for an unknown finger they
    // start it as began); Ended and Cancelled lift it (ignored for an unknown finger).
    void InjectTouch(int fingerId, TouchPhase phase, Vector2 position);
    void InjectMouseButton(int button, bool down);
    void InjectMousePosition(Vector2 position);
    void InjectKey(KeyCode key, bool down);
    // Forgets every finger, button and key (the window lost focus).
    void ReleaseAll();

    // Turns the queued events into this frame's state.
    void BeginFrame() override;

    // ---- this frame's state ----
    int touchCount() const { return static_cast<int>(touches_.size()); }
    // Touches in the order their fingers went down.
    const std::vector<Touch>& touches() const { return touches_; }
    bool GetMouseButtonDown(int button) const { return ValidButton(button) && mouseDown_[button]; }
    bool GetMouseButton(int button) const { return ValidButton(button) && mouseHeld_[button]; }
    bool GetMouseButtonUp(int button) const { return ValidButton(button) && mouseUp_[button]; }
    Vector2 mousePosition() const { return mousePosition_; }
    bool GetKeyDown(KeyCode key) const { return keyDown_[KeyIndex(key)]; }
    bool GetKey(KeyCode key) const { return keyHeld_[KeyIndex(key)]; }
    bool GetKeyUp(KeyCode key) const { return keyUp_[KeyIndex(key)]; }

private:
    static constexpr int kKeyCount = static_cast<int>(KeyCode::Escape) + 1;

    enum class EventKind : uint8_t { Touch, MouseButton, MousePosition, Key, ReleaseAll };
    struct Event {
        EventKind kind;
        int id;  // finger id, button or key
        TouchPhase phase;
        bool down;
        Vector2 position;
    };

    static bool ValidButton(int b) { return b >= 0 && b < kMouseButtons; }
    static int KeyIndex(KeyCode k) {
        const int i = static_cast<int>(k);
        return i >= 0 && i < kKeyCount ? i : 0;
    }
    // Applies one event; false when it must wait for the next frame (so that an
    // edge seen this frame is not lost, e.g. a press and release in one frame).
    bool Apply(const Event& e);
    Touch* FindTouch(int fingerId);

    std::vector<Event> queue_, deferred_;
    std::vector<Touch> touches_;
    std::vector<Vector2> lastPositions_;  // parallel to touches_: position at the end of the previous frame
    bool mouseDown_[kMouseButtons] = {}, mouseHeld_[kMouseButtons] = {}, mouseUp_[kMouseButtons] = {};
    Vector2 mousePosition_{0.0f};
    bool keyDown_[kKeyCount] = {}, keyHeld_[kKeyCount] = {}, keyUp_[kKeyCount] = {};
};

// What game code reads: this frame's input.
class Input {
public:
    static int touchCount();
    // Touch i of this frame (0 is the finger that went down first); an index out of
    // range logs an error and gives an empty cancelled touch.
    static Touch GetTouch(int index);
    // Mouse button 0 is the primary one.
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    // In screen pixels, z = 0.
    static Vector3 mousePosition();
    static bool GetKeyDown(KeyCode key);
    static bool GetKey(KeyCode key);
    static bool GetKeyUp(KeyCode key);
};

}  // namespace shimmer
