// The 2D pass: coloured, textured quads in the order they are added, drawn
// after the 3D scene over the whole screen. The interface adds its images,
// fills and texts here in hierarchy order; the device draws each run of quads
// that share a texture and a clip rectangle in one call.
//
// Positions are screen pixels from the bottom-left corner of the game's screen
// (the letterboxed viewport), y up. A quad's corners come in the order
// bottom-left, top-left, top-right, bottom-right; any four corners may be given
// (a rotated image), and a triangle is a quad whose last two corners are equal.
// Colours are not premultiplied; a texture's colour is multiplied by the quad's.
//
// Once warm (its arrays grown to a frame's quads), a batch allocates nothing.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/render/texture.h"

namespace shimmer {

class TextLayout;
class GlyphAtlas;

// How an image shows its fill amount (0 nothing .. 1 whole).
enum class FillMethod { Horizontal, Vertical, Radial360 };

// Where a fill starts. Horizontal: Left or Right; Vertical: Bottom or Top;
// Radial360: the edge whose middle the sweep starts from (Bottom, Right, Top, Left).
enum class FillOrigin { Left, Right, Bottom, Top };

template <>
struct EnumNames<FillMethod> {
    static constexpr std::pair<FillMethod, const char*> entries[] = {
        {FillMethod::Horizontal, "Horizontal"}, {FillMethod::Vertical, "Vertical"}, {FillMethod::Radial360, "Radial360"}};
};
template <>
struct EnumNames<FillOrigin> {
    static constexpr std::pair<FillOrigin, const char*> entries[] = {
        {FillOrigin::Left, "Left"}, {FillOrigin::Right, "Right"}, {FillOrigin::Bottom, "Bottom"}, {FillOrigin::Top, "Top"}};
};

// An axis-aligned rectangle in screen pixels from the bottom left.
struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct QuadVertex {
    Vector2 position;
    Vector2 uv;
    uint32_t color;  // RGBA8, r in the lowest byte
};

// Quads [firstQuad, firstQuad + quadCount) drawn with one texture and one clip.
struct QuadRun {
    TextureView texture;  // id 0: plain white
    int firstQuad = 0;
    int quadCount = 0;
    bool clipped = false;
    ScreenRect clip;
};

// RGBA8 of a colour, each channel clamped to 0..1 (r in the lowest byte).
uint32_t PackColor(const Color& c);

class QuadBatch {
public:
    QuadBatch();

    // Empties the batch (capacity stays).
    void Clear();

    // Quads added from now on show only inside `rect` (intersected with an outer
    // clip still in force); PopClip goes back to the outer one.
    void PushClip(const ScreenRect& rect);
    void PopClip();

    // One quad; `texture` null or empty for plain colour.
    void AddQuad(const Vector2 (&corners)[4], const Vector2 (&uvs)[4], const Color& color, const TextureView* texture);
    // An axis-aligned rectangle with the texture's [uvMin, uvMax] stretched over it.
    void AddRect(const ScreenRect& rect, const Color& color, const TextureView* texture = nullptr,
                 Vector2 uvMin = Vector2(0.0f), Vector2 uvMax = Vector2(1.0f));
    // The part of a rectangle that a fill of `amount` shows. A radial fill
    // sweeps around the centre from the middle of the origin's edge, clockwise or not.
    void AddFilledRect(const ScreenRect& rect, const Color& color, const TextureView* texture, FillMethod method,
                       float amount, FillOrigin origin, bool clockwise = true, Vector2 uvMin = Vector2(0.0f),
                       Vector2 uvMax = Vector2(1.0f));
    // The same fill over any four corners (a turned or mirrored image), worked out in the
    // image's own frame: a horizontal fill runs along its bottom edge, a radial one sweeps
    // around its centre from the middle of its own origin edge.
    void AddFilledQuad(const Vector2 (&corners)[4], const Color& color, const TextureView* texture, FillMethod method,
                       float amount, FillOrigin origin, bool clockwise = true);
    // A laid-out text whose box's bottom-left corner is at `origin`, scaled by
    // `pixelsPerUnit` (the scale it was laid out for), in `color`.
    void AddText(const TextLayout& layout, Vector2 origin, float pixelsPerUnit, const Color& color,
                 const GlyphAtlas& atlas);

    int quadCount() const { return static_cast<int>(vertices_.size() / 4); }
    // Four vertices a quad, in corner order; draw each as triangles (0, 1, 2) and (0, 2, 3).
    const std::vector<QuadVertex>& vertices() const { return vertices_; }
    const std::vector<QuadRun>& runs() const { return runs_; }

private:
    // Where a point of a rectangle's own frame lands on the screen.
    struct FillFrame {
        Vector2 origin, xAxis, yAxis;  // axes of unit length
        Vector2 Place(Vector2 p) const { return origin + xAxis * p.x + yAxis * p.y; }
    };
    // A fill of `r`; with `frame`, `r` is in that frame and each corner is placed through it.
    void AddFilled(const ScreenRect& r, const FillFrame* frame, const Color& color, const TextureView* texture,
                   FillMethod method, float amount, FillOrigin origin, bool clockwise, Vector2 uvMin, Vector2 uvMax);
    QuadRun& RunFor(const TextureView* texture);
    void Vertex(Vector2 p, Vector2 uv, uint32_t color) { vertices_.push_back({p, uv, color}); }

    std::vector<QuadVertex> vertices_;
    std::vector<QuadRun> runs_;
    std::vector<ScreenRect> clips_;
};

}  // namespace shimmer
