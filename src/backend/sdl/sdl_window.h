// The game's window: an SDL window with a GL ES 3.0 context (SDL's ES profile
// over EGL), or the same on SDL's offscreen driver for runs without a display.
// The game's screen keeps its aspect inside the window: the largest rectangle
// of that aspect, centred, with black bars beside or above it (the letterbox).
// High-DPI aware: sizes are the drawable's pixels.
#pragma once

#include "backend/device_side.h"

#include <memory>
#include <string>

#include "backend/sdl/sdl_input.h"
#include "platform/render/quad_batch.h"

struct SDL_Window;

namespace shimmer {

class InputSystem;

struct WindowDesc {
    std::string title = "Shimmer";
    // The window's first size in points; the game's screen keeps this aspect.
    int width = 540;
    int height = 960;
    // SDL's offscreen driver: nothing is shown, frames can still be read back.
    bool offscreen = false;
    bool vsync = true;
};

class SdlWindow {
public:
    // Opens the window and makes its context current. Null with `error` set (one
    // line saying what is missing) when there is no display or no GL ES 3.
    static std::unique_ptr<SdlWindow> Open(const WindowDesc& desc, std::string& error);
    // Whether the environment names a display to open a window on (false, with `error` set, when not).
    static bool HasDisplay(std::string& error);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    int drawableWidth() const { return drawableW_; }
    int drawableHeight() const { return drawableH_; }
    // The game's screen inside the drawable, pixels from the bottom left.
    const ScreenRect& viewport() const { return viewport_; }
    // True once after the drawable or the viewport changed size.
    bool TakeResized();

    // Handles the events waiting: input goes to `input` (when not null). False once
    // the window was closed or Escape pressed.
    bool PollEvents(InputSystem* input);
    // Shows the frame drawn.
    void Present();

    bool vsync() const { return vsync_; }
    const char* driver() const;

private:
    SdlWindow() = default;
    void UpdateSize();

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;  // SDL_GLContext
    SdlInputTranslator input_;
    int aspectW_ = 540, aspectH_ = 960;
    int drawableW_ = 0, drawableH_ = 0;
    ScreenRect viewport_;
    bool resized_ = true;
    bool vsync_ = false;
    bool quit_ = false;
};

// The letterbox: the largest rectangle of aspect aspectW:aspectH inside an
// output of outW x outH pixels, centred, in whole pixels.
ScreenRect Letterbox(int outW, int outH, int aspectW, int aspectH);

}  // namespace shimmer
