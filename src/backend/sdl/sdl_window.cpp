/*
 * Opens the SDL window with its GL context, keeps the game's letterboxed screen up to date and
 * pumps events. Open sets everything up and calls UpdateSize once; after that PollEvents calls it
 * when the window changes. UpdateSize also hands the sizes and the viewport's corner to the input
 * translator, so drawing and input agree on where the screen lies.
 */
#include "backend/sdl/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/input/input.h"

namespace shimmer {

ScreenRect Letterbox(int outW, int outH, int aspectW, int aspectH) {
    if (outW <= 0 || outH <= 0 || aspectW <= 0 || aspectH <= 0) return {0, 0, 0, 0};
    // The tighter side sets the scale. For 540:960 in 1920x1080 it is min(3.56, 1.125) = 1.125,
    // giving 608x1080 at x = (1920 - 608) / 2 = 656. The clamps keep a very thin result at least
    // one pixel wide and within the output.
    const double scale = std::min(static_cast<double>(outW) / aspectW, static_cast<double>(outH) / aspectH);
    const int w = std::clamp(static_cast<int>(std::lround(aspectW * scale)), 1, outW);
    const int h = std::clamp(static_cast<int>(std::lround(aspectH * scale)), 1, outH);
    return {static_cast<float>((outW - w) / 2), static_cast<float>((outH - h) / 2), static_cast<float>(w),
            static_cast<float>(h)};
}

bool SdlWindow::HasDisplay(std::string& error) {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as not set.
    if ((x && *x) || (wl && *wl)) return true;
    error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
}

std::unique_ptr<SdlWindow> SdlWindow::Open(const WindowDesc& desc, std::string& error) {
    if (!desc.offscreen && !HasDisplay(error)) return nullptr;
    // The offscreen driver needs no display; on X11 the context comes through EGL as on a phone.
    if (desc.offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // Stops SDL from making touches out of mouse events and the reverse, so that one action isn't
    // reported twice.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display to open a window on (") + SDL_GetError() + ")";
        return nullptr;
    }
    // Made only once video has started, because the destructor shuts video down again; from here
    // on an early return cleans up through it.
    std::unique_ptr<SdlWindow> w(new SdlWindow());
    w->aspectW_ = std::max(1, desc.width);
    w->aspectH_ = std::max(1, desc.height);
    // The attributes must be set before the window is created, as SDL chooses the window's pixel
    // format and the context by them.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (desc.offscreen) flags |= SDL_WINDOW_HIDDEN;
    w->window_ = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w->aspectW_,
                                  w->aspectH_, flags);
    if (!w->window_) {
        error = std::string("no window could be opened (") + SDL_GetError() + ")";
        return nullptr;
    }
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        error = std::string("no OpenGL ES 3.0 context (") + SDL_GetError() + ")";
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->window_, static_cast<SDL_GLContext>(w->context_));
    // Adaptive vsync where the driver has it, else plain vsync; the loop paces frames either way.
    w->vsync_ = desc.vsync && (SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0);
    if (!desc.vsync) SDL_GL_SetSwapInterval(0);
    w->UpdateSize();
    return w;
}

SdlWindow::~SdlWindow() {
    // The context goes before its window, and both before the video subsystem they depend on.
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

const char* SdlWindow::driver() const {
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "none";
}

void SdlWindow::UpdateSize() {
    int pw = 0, ph = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &pw, &ph);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    if (dw <= 0 || dh <= 0) dw = pw, dh = ph;
    const ScreenRect vp = Letterbox(dw, dh, aspectW_, aspectH_);
    // Compared before the old values are overwritten. The flag stays up until TakeResized, so
    // several changes between two calls are reported as one.
    if (dw != drawableW_ || dh != drawableH_ || !(vp == viewport_)) resized_ = true;
    drawableW_ = dw;
    drawableH_ = dh;
    viewport_ = vp;
    input_.SetWindowSize(pw, ph, dw, dh);
    input_.SetViewport(vp.x, vp.y);
}

bool SdlWindow::TakeResized() {
    const bool r = resized_;
    resized_ = false;
    return r;
}

bool SdlWindow::PollEvents(InputSystem* input) {
    SDL_Event e;
    // The queue is emptied even after a quit or with no input given. Nothing clears quit_, so once
    // this returns false it keeps doing so.
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) quit_ = true;
        // Sizes are updated as the event is met, so positions later in the same queue already use
        // the new ones.
        if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                          e.window.event == SDL_WINDOWEVENT_RESIZED ||
                                          e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED))
            UpdateSize();
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
        // Escape still goes on to the game as a key below. The phone's back button is not matched
        // here and reaches the game only as Escape.
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) quit_ = true;
        if (input) input_.Translate(e, *input);
    }
    return !quit_;
}

void SdlWindow::Present() { SDL_GL_SwapWindow(window_); }

}  // namespace shimmer
