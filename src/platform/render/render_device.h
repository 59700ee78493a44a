// What the renderer hands the device: one frame's worth of draws, sorted, and
// the small interface a device (the GL ES one, or a test's) implements.
//
// Order of a frame: the background, opaque meshes front to back, then the
// blended draws (see-through meshes and sparkle batches) back to front, then
// the 2D pass over everything. The device draws the game's screen into a
// viewport of its output (letterboxed in a window) and nothing outside it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/material.h"
#include "platform/render/quad_batch.h"
#include "platform/render/texture.h"

namespace shimmer {

class Mesh;

// One mesh to draw.
struct MeshDraw {
    const Mesh* mesh = nullptr;
    Matrix4 model{1.0f};
    MaterialKind kind = MaterialKind::Lit;
    Color color = Color::White();  // the renderer's colour times its material's
    TextureView texture;           // the material's texture; empty: none
    TextureView paint;             // a paintable's layer, blended over the colour
    float highlight = 0;           // 0..1: how much it glows as the part in play
    bool ghost = false;            // drawn as a faint silhouette (a part still to come)
    float depth = 0;               // distance in front of the camera, for sorting
};

// One sparkle: a camera-facing quad that twinkles.
struct SparkleInstance {
    float x, y, z;
    float size;      // world units across
    uint32_t color;  // RGBA8, r in the lowest byte
    float age;       // seconds since it was born
    float lifetime;  // seconds it lives
};

// Sparkles [first, first + count) of RenderFrame::sparkles, drawn in one instanced call.
struct SparkleBatch {
    MaterialKind kind = MaterialKind::Additive;
    Color tint = Color::White();
    TextureView texture;
    int first = 0;
    int count = 0;
    float depth = 0;
};

// A blended draw: a see-through mesh or a sparkle batch, by index.
struct BlendedDraw {
    bool sparkles = false;
    int index = 0;
    float depth = 0;
};

struct RenderFrame {
    // The game's screen in pixels (what Screen::width and height report).
    int screenWidth = 540;
    int screenHeight = 960;
    float time = 0;  // seconds of real time, for twinkles and pulses

    bool hasCamera = false;
    ScreenRect cameraRect;  // the camera's viewport on the screen
    Matrix4 view{1.0f}, projection{1.0f};
    Vector3 cameraPosition{0.0f}, cameraRight{1, 0, 0}, cameraUp{0, 1, 0};

    // A vertical gradient behind everything, with a soft glow in the middle.
    Color backgroundBottom{0.1f, 0.1f, 0.12f, 1};
    Color backgroundTop{0.2f, 0.2f, 0.25f, 1};
    Color backgroundGlow{0, 0, 0, 0};
    // One directional light, pointing from the surface towards the light.
    Vector3 lightDirection{-0.35f, 0.55f, -0.76f};
    Color lightColor{0.7f, 0.7f, 0.68f, 1};
    Color ambient{0.42f, 0.42f, 0.46f, 1};
    Color ghostColor{1, 1, 1, 0.22f};
    // Fog over lit surfaces by distance from the camera (fogEnd > fogStart when on).
    bool fog = false;
    Color fogColor{0, 0, 0, 1};
    float fogStart = 0, fogEnd = 1;

    std::vector<MeshDraw> opaque;       // front to back
    std::vector<MeshDraw> transparent;  // in no order; `blended` orders them with the sparkles
    std::vector<SparkleInstance> sparkles;
    std::vector<SparkleBatch> sparkleBatches;
    std::vector<BlendedDraw> blended;   // back to front
    QuadBatch overlay;

    // Empties the lists, keeping their capacity.
    void Clear();
};

class RenderDevice {
public:
    virtual ~RenderDevice() = default;
    // Where the game's screen goes in the output: the output's size and the
    // letterboxed viewport, pixels from the bottom left.
    virtual void SetOutput(int outputWidth, int outputHeight, const ScreenRect& viewport) = 0;
    // Draws a frame (the caller presents it).
    virtual void Draw(const RenderFrame& frame) = 0;
    // The viewport of the frame drawn last, RGBA8 from the bottom row; false when there is none.
    virtual bool ReadPixels(Image& out) = 0;
    // Draw calls the last frame took.
    virtual int drawCalls() const = 0;
};

}  // namespace shimmer
