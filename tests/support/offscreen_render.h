// Drawing tests' frames offscreen: an SDL offscreen window with a GL ES
// context, and the GL ES renderer installed into an engine's RenderSystem.
// Software GL is slow per primitive: keep scenes and screens small.
#pragma once

#include <memory>
#include <string>

#include "backend/gles/gles_renderer.h"
#include "backend/sdl/sdl_window.h"
#include "platform/core/engine.h"
#include "platform/render/render_system.h"

namespace shimmer::test {

class OffscreenRender {
public:
    // Opens an offscreen output of outW x outH pixels and installs the renderer into
    // `engine`, with the game's screen letterboxed into it at the engine's aspect.
    bool Open(Engine& engine, int outW, int outH, std::string& error) {
        WindowDesc desc;
        desc.offscreen = true;
        desc.width = outW;
        desc.height = outH;
        desc.vsync = false;
        window_ = SdlWindow::Open(desc, error);
        if (!window_) return false;
        auto renderer = GlesRenderer::Create(error);
        if (!renderer) return false;
        const ScreenRect vp = Letterbox(window_->drawableWidth(), window_->drawableHeight(), engine.desc().screenWidth,
                                        engine.desc().screenHeight);
        renderer->SetOutput(window_->drawableWidth(), window_->drawableHeight(), vp);
        engine.SetScreenSize(static_cast<int>(vp.width), static_cast<int>(vp.height));
        engine_ = &engine;
        render_ = engine.GetSystem<RenderSystem>();
        render_->SetDevice(std::move(renderer));
        return true;
    }
    ~OffscreenRender() {
        // The renderer's GL objects go while the context is still there.
        if (render_ && Engine::CurrentOrNull() == engine_) render_->SetDevice(nullptr);
    }
    RenderSystem& render() { return *render_; }
    GlesRenderer& renderer() { return *static_cast<GlesRenderer*>(render_->device()); }
    // The last frame, read back.
    Image Capture() {
        Image img;
        render_->device()->ReadPixels(img);
        return img;
    }
    // Every pixel of the whole output (the letterbox bars included).
    Image CaptureOutput();

private:
    Engine* engine_ = nullptr;
    RenderSystem* render_ = nullptr;
    std::unique_ptr<SdlWindow> window_;
};

// Channels of a 0xRRGGBBAA pixel.
inline int Red(uint32_t p) { return static_cast<int>(p >> 24); }
inline int Green(uint32_t p) { return static_cast<int>((p >> 16) & 0xff); }
inline int Blue(uint32_t p) { return static_cast<int>((p >> 8) & 0xff); }

}  // namespace shimmer::test
