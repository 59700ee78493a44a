// The renderer's engine side: once a frame, after LateUpdate, it gathers what
// the scene shows (the main camera, the stage's look, every enabled
// MeshRenderer on an active node, the particles of every emitter, the 2D
// pass of the overlay painters), sorts it into a RenderFrame and hands that to
// the render device. Without a device (a plain headless run) it does nothing.
//
// What is drawn:
// - a MeshRenderer draws its node's mesh (MeshFilter, else ArtPart) with its
//   material, its colour times the material's, and the paint of a Paintable
//   on the same node blended over it; on a layer of the stage's
//   _HighlightLayers it pulses; on a node that is inactive under an active
//   parent it is drawn as a faint silhouette when _ShowWhenInactive is set;
// - particles: one instanced draw per material, whatever the number of emitters;
// - overlay painters (the interface) fill the 2D pass in the order they were added.
//
// Once warm, building a frame allocates nothing.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/render/render_device.h"

namespace shimmer {

class Camera;
class StageLook;
class SceneFog;
class SceneNode;
class ParticleEmitter;

// Something that draws into the 2D pass (a canvas of the interface).
class OverlayPainter {
public:
    virtual ~OverlayPainter() = default;
    // Adds this frame's quads, in the order they are to be seen (later ones on top).
    virtual void PaintOverlay(QuadBatch& batch) = 0;
};

class RenderSystem final : public EngineSystem {
public:
    explicit RenderSystem(std::shared_ptr<RenderDevice> device = nullptr);
    ~RenderSystem() override;

    // The current engine's renderer, or null when there is none.
    static RenderSystem* Current();

    // The device frames go to (null: frames are not drawn).
    void SetDevice(std::shared_ptr<RenderDevice> device);
    RenderDevice* device() const { return device_.get(); }
    bool rendering() const { return device_ != nullptr; }

    // Painters are called in the order they were added; adding one twice adds it once.
    void AddOverlayPainter(OverlayPainter* painter);
    void RemoveOverlayPainter(OverlayPainter* painter);

    // Live fogs (SceneFog enables and disables itself here); the last added is drawn.
    void AddFog(SceneFog* fog);
    void RemoveFog(SceneFog* fog);
    // Live looks (StageLook enables and disables itself here); the last added is used,
    // else the first found in the scene.
    void AddLook(StageLook* look);
    void RemoveLook(StageLook* look);

    // Writes the next frame drawn to a PNG file (a later request replaces an earlier one).
    void RequestScreenshot(std::filesystem::path file);
    bool screenshotPending() const { return !screenshot_.empty(); }
    // Whether the last screenshot taken was written (true before any is taken).
    bool lastScreenshotWritten() const { return lastScreenshotWritten_; }
    // Draws the current state again, without a step (a last frame to capture at exit).
    void RenderNow();

    void Render() override;
    void SceneUnloading() override;

    // The frame built last (for tests and the draw-call figures).
    const RenderFrame& frame() const { return frame_; }
    int drawCalls() const { return device_ ? device_->drawCalls() : 0; }
    // Frames drawn so far.
    uint64_t framesDrawn() const { return framesDrawn_; }

    // Builds the frame without drawing it.
    void BuildFrame();

    // The particle store's key of a material (0 is the default sparkle), made on first use.
    uint32_t ParticleMaterialKey(const std::shared_ptr<const Material>& material);

private:
    void GatherMeshes(SceneNode& node, const Matrix4& view, float pulse, LayerMask highlight);
    void AddMesh(SceneNode& node, const Component& renderer, const Matrix4& view, float pulse, LayerMask highlight,
                 bool ghost);
    void GatherParticles(const Matrix4& view);
    void TakeScreenshot();

    std::shared_ptr<RenderDevice> device_;
    std::vector<OverlayPainter*> painters_;
    RenderFrame frame_;
    std::vector<std::shared_ptr<const Material>> particleMaterials_;  // key - 1
    Ref<StageLook> look_;
    std::vector<Ref<SceneFog>> fogs_;
    std::vector<Ref<StageLook>> looks_;
    int lookSceneLoad_ = -1;
    std::filesystem::path screenshot_;
    bool lastScreenshotWritten_ = true;
    uint64_t framesDrawn_ = 0;
};

}  // namespace shimmer
