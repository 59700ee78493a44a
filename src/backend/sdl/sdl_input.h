// The device side of input: SDL events turned into the InputSystem's events.
// The SDL run loop hands every event it polls to Translate; what is not input
// is left for the caller.
#pragma once

#include "backend/device_side.h"

#include <cstdint>
#include <vector>

#include "platform/input/input.h"

union SDL_Event;

namespace shimmer {

class SdlInputTranslator {
public:
    // The window's size in SDL's event coordinates (points) and in drawable pixels;
    // positions are given to the game in pixels, y up from the bottom-left corner.
    void SetWindowSize(int pointsWidth, int pointsHeight, int pixelsWidth, int pixelsHeight);
    // Where the game's screen lies in the window's pixels (the letterbox), from the
    // bottom left; positions are then given from the viewport's corner. Default: the whole window.
    void SetViewport(float x, float y);

    // Feeds one SDL event to `input`; true when it was an input event.
    bool Translate(const SDL_Event& event, InputSystem& input);

private:
    Vector2 MousePixels(int x, int y) const;
    Vector2 TouchPixels(float nx, float ny) const;
    // Small finger ids, reused once a finger lifts, in place of SDL's 64-bit ones.
    int FingerSlot(int64_t sdlFinger, bool create);
    void ReleaseSlot(int64_t sdlFinger);

    int pointsW_ = 540, pointsH_ = 960, pixelsW_ = 540, pixelsH_ = 960;
    float viewportX_ = 0, viewportY_ = 0;
    std::vector<int64_t> fingers_;  // index = our finger id; -1 when free
};

}  // namespace shimmer
