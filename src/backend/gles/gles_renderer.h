// The GL ES 3.0 render device: draws RenderFrames into the current context's
// default framebuffer (a window's, or an offscreen surface's).
//
// Meshes, textures and paint layers are copied to the GPU the first time they
// are drawn and kept by identity (RenderId); a texture is uploaded again only
// when its revision moves on, and copies not drawn for a while are freed.
// Sparkles go up in one streamed instance buffer per frame and are drawn with
// one instanced call per batch; the 2D pass goes up in one streamed vertex
// buffer and is drawn with one call per run.
#pragma once

#include "backend/device_side.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/render/render_device.h"

namespace shimmer {

class GlesRenderer final : public RenderDevice {
public:
    // Needs a current GL ES 3 context. Null with `error` set when the context is
    // not GL ES 3 or a shader does not build.
    static std::unique_ptr<GlesRenderer> Create(std::string& error);
    ~GlesRenderer() override;

    void SetOutput(int outputWidth, int outputHeight, const ScreenRect& viewport) override;
    void Draw(const RenderFrame& frame) override;
    bool ReadPixels(Image& out) override;
    int drawCalls() const override { return drawCalls_; }

    // GPU copies held now.
    int meshCount() const { return static_cast<int>(meshes_.size()); }
    int textureCount() const { return static_cast<int>(textures_.size()); }

private:
    GlesRenderer() = default;
    struct Program;
    struct GpuMesh {
        unsigned vao = 0, vbo = 0, ibo = 0;
        int indexCount = 0;
        uint64_t lastUsed = 0;
    };
    struct GpuTexture {
        unsigned name = 0;
        uint64_t revision = 0;
        int width = 0, height = 0;
        TextureFormat format = TextureFormat::RGBA8;
        bool linear = true;
        uint64_t lastUsed = 0;
    };

    bool Build(std::string& error);
    GpuMesh* MeshFor(const Mesh& mesh);
    // Binds a texture (plain white for an empty view) to a texture unit.
    void BindTexture(const TextureView& view, int unit);
    void DrawBackground(const RenderFrame& frame);
    void DrawMesh(const RenderFrame& frame, const MeshDraw& d, const Matrix4& viewProj);
    void DrawSparkles(const RenderFrame& frame, const SparkleBatch& b, const Matrix4& viewProj);
    void DrawOverlay(const RenderFrame& frame);
    void SetViewportFor(const RenderFrame& frame, const ScreenRect& screenRect);
    void Sweep();
    void EnsureQuadIndices(int quads);

    std::unique_ptr<Program> meshProgram_, sparkleProgram_, quadProgram_, backgroundProgram_;
    std::unordered_map<uint64_t, GpuMesh> meshes_;
    std::unordered_map<uint64_t, GpuTexture> textures_;
    unsigned white_ = 0;
    unsigned sparkleShape_ = 0;  // the built-in sparkle sprite (alpha)
    unsigned emptyVao_ = 0;
    unsigned sparkleVao_ = 0, cornerVbo_ = 0, instanceVbo_ = 0;
    size_t instanceCapacity_ = 0;  // bytes
    unsigned quadVao_ = 0, quadVbo_ = 0, quadIbo_ = 0;
    size_t quadVboCapacity_ = 0;  // bytes
    int quadIndexCapacity_ = 0;   // quads
    int outputWidth_ = 540, outputHeight_ = 960;
    ScreenRect viewport_{0, 0, 540, 960};
    ScreenRect drawnViewport_{0, 0, 0, 0};
    bool drawn_ = false;
    int drawCalls_ = 0;
    uint64_t frame_ = 0;
};

}  // namespace shimmer
