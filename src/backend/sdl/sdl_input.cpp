/*
 * Turns SDL's touch, mouse, key and focus events into calls on an InputSystem. Translate is the
 * way in: it picks out the event, converts positions through MousePixels or TouchPixels and passes
 * the result on. Both conversions use the sizes and corner last given to SetWindowSize and
 * SetViewport, so these must follow the window before later events are translated. Touches also
 * share a table of slots, which gives each finger a small id from its first event until it lifts
 * or the window loses focus.
 */
#include "backend/sdl/sdl_input.h"

#include <SDL.h>

namespace shimmer {

namespace {
constexpr int64_t kFree = -1;

KeyCode KeyOf(SDL_Keycode k) {
    switch (k) {
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_RETURN: return KeyCode::Return;
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_AC_BACK: return KeyCode::Escape;  // the phone's back button
        default: return KeyCode::None;
    }
}

int ButtonOf(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}
}  // namespace

void SdlInputTranslator::SetWindowSize(int pointsWidth, int pointsHeight, int pixelsWidth, int pixelsHeight) {
    // Sizes of zero or less become 1, as MousePixels divides by the points. A missing pixel size
    // falls back to the points just stored, which makes the scale 1.
    pointsW_ = pointsWidth > 0 ? pointsWidth : 1;
    pointsH_ = pointsHeight > 0 ? pointsHeight : 1;
    pixelsW_ = pixelsWidth > 0 ? pixelsWidth : pointsW_;
    pixelsH_ = pixelsHeight > 0 ? pixelsHeight : pointsH_;
}

void SdlInputTranslator::SetViewport(float x, float y) {
    viewportX_ = x;
    viewportY_ = y;
}

Vector2 SdlInputTranslator::MousePixels(int x, int y) const {
    // SDL counts rows from the top; the game counts them from the bottom.
    const float sx = static_cast<float>(pixelsW_) / static_cast<float>(pointsW_);
    const float sy = static_cast<float>(pixelsH_) / static_cast<float>(pointsH_);
    // With 540x960 points on 1080x1920 pixels the scale is 2: a click at (10, 0) gives x = 20 and
    // y = 1920 - 1 - 0 = 1919, the top row, before the viewport's corner is taken off.
    return {static_cast<float>(x) * sx - viewportX_,
            static_cast<float>(pixelsH_) - 1.0f - static_cast<float>(y) * sy - viewportY_};
}

Vector2 SdlInputTranslator::TouchPixels(float nx, float ny) const {
    // SDL gives touches as fractions of the window, so the points play no part: ny = 0.25 on 1920
    // pixels gives 0.75 * 1920 = 1440 from the bottom. Nothing is clamped, so a touch on the left
    // black bar has a negative x.
    return {nx * static_cast<float>(pixelsW_) - viewportX_, (1.0f - ny) * static_cast<float>(pixelsH_) - viewportY_};
}

int SdlInputTranslator::FingerSlot(int64_t sdlFinger, bool create) {
    // The whole table is searched for the finger before a free slot is taken, or a held finger
    // could get a second id. Fingers 7 and 9 get 0 and 1; once 7 lifts, a new finger 12 gets 0
    // while 9 keeps 1.
    for (size_t i = 0; i < fingers_.size(); ++i)
        if (fingers_[i] == sdlFinger) return static_cast<int>(i);
    if (!create) return -1;
    for (size_t i = 0; i < fingers_.size(); ++i)
        if (fingers_[i] == kFree) {
            fingers_[i] = sdlFinger;
            return static_cast<int>(i);
        }
    fingers_.push_back(sdlFinger);
    return static_cast<int>(fingers_.size() - 1);
}

void SdlInputTranslator::ReleaseSlot(int64_t sdlFinger) {
    // The slot is marked free, not erased: erasing would shift the ids of the fingers after it.
    for (int64_t& f : fingers_)
        if (f == sdlFinger) f = kFree;
}

bool SdlInputTranslator::Translate(const SDL_Event& e, InputSystem& input) {
    switch (e.type) {
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;  // SDL's copy of a mouse event
            const Vector2 pos = TouchPixels(e.tfinger.x, e.tfinger.y);
            const int64_t finger = static_cast<int64_t>(e.tfinger.fingerId);
            if (e.type == SDL_FINGERUP) {
                // A lift never makes a slot, so a finger forgotten on focus loss ends without a
                // second report.
                const int id = FingerSlot(finger, false);
                if (id >= 0) input.InjectTouch(id, TouchPhase::Ended, pos);
                ReleaseSlot(finger);
            } else {
                const int id = FingerSlot(finger, true);
                input.InjectTouch(id, e.type == SDL_FINGERDOWN ? TouchPhase::Began : TouchPhase::Moved, pos);
            }
            return true;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return true;  // SDL's copy of a touch
            input.InjectMousePosition(MousePixels(e.motion.x, e.motion.y));
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return true;
            // The position goes in first, so the press is seen where it happened even if no motion
            // event came before it.
            input.InjectMousePosition(MousePixels(e.button.x, e.button.y));
            const int b = ButtonOf(e.button.button);
            if (b >= 0) input.InjectMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Repeats from a held key are swallowed, so one press is injected once.
            if (e.key.repeat) return true;
            const KeyCode k = KeyOf(e.key.keysym.sym);
            if (k != KeyCode::None) input.InjectKey(k, e.type == SDL_KEYDOWN);
            return true;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Buttons and fingers released while the window is away would never report their lift.
                input.ReleaseAll();
                for (int64_t& f : fingers_) f = kFree;
                return true;
            }
            return false;
        default: return false;
    }
}

}  // namespace shimmer
