// Painting on parts: a Paintable holds an RGBA8 texture in the texture space
// of its node's mesh, with the set of texels the mesh's front face covers; a
// PaintBrush paints discs into the paintable under it whenever it moves. The
// part's glue coverage (painted covered texels / covered texels) is kept up to
// date as texels are painted, never by rescanning.
//
// Textures are saved and loaded as PNG under a save name, in the "paint"
// folder of the save folder. A save name is reduced to a safe file name first
// (SafeSaveFileName), so a name from scene data cannot write elsewhere; a
// save is written to a fresh temporary file (never through a link) and
// renamed over, and a load reads only a PNG of the texture's own size, known
// from its header before anything is decoded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/scene_node.h"
#include "platform/render/texture.h"

namespace shimmer {

class Mesh;

// A file name made from a save name: letters, digits, '-' and '_' kept, every
// other byte (separators, dots, spaces, controls) turned into '_', at most 64
// bytes. A name that had to change gets a short hash of the original appended,
// so two different names do not share a file. An empty name gives "unnamed".
std::string SafeSaveFileName(std::string_view saveName);

class Paintable : public Component {
public:
    static constexpr const char* kTypeName = "Paintable";

    // Width and height of the texture in texels (8 to 4096).
    int _Resolution = 256;
    // Colour of texels not painted.
    Color _BaseColor = Color::Clear();
    // Triangle range of the mesh whose texels count for coverage ("front"); the
    // whole mesh when the mesh has no range of that name.
    std::string _CoverRange = "front";
    std::string _SaveName;

    void Awake() override;
    // Works out the covered set where the file is built (see FieldOps::prepare), on
    // the loading thread for a scene loading in the background; says nothing.
    void PrepareFromFields();
    // Shares the covered set the original worked out (never changed once made), so a
    // placed template or an Instantiate copy works out none of its own.
    void CopyPrepared(const Paintable& from);
    // Whether a covered set is worked out (prepared, or made on first use).
    bool isPrepared() const { return prepared_ != nullptr; }

    // Builds the texture and the covered set from the node's mesh, and again when
    // the node's mesh is replaced (a rebuilt part); false (one error logged) when
    // the node has no mesh with texture coordinates. A covered set prepared for the
    // same mesh, size and range is taken as it is.
    bool EnsureReady();

    // ---- painting ----
    // Paints an ellipse centred on `uv` with radii `radiusUv` (in uv units) in
    // colour `color`; returns the number of covered texels painted for the first time.
    int PaintDisc(Vector2 uv, Vector2 radiusUv, Color color);
    // The same with a radius in world units, converted through the part's texture mapping.
    int PaintWorldDisc(Vector2 uv, float worldRadius, Color color);
    // The radii in uv units of a world-space disc lying on the front face.
    Vector2 UvRadius(float worldRadius);
    // Back to the base colour, nothing painted.
    void ClearPaint();

    // ---- reading ----
    int width() const { return size_; }
    int height() const { return size_; }
    // RGBA8, row by row from v = 0 (the bottom) up; width * height * 4 bytes.
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    // Bumped on every change, so a renderer knows when to upload again.
    uint64_t revision() const { return revision_; }
    // The texture as the renderer takes it; empty before it is ready.
    TextureView textureView() const;
    bool IsCovered(int x, int y) const { return InRange(x, y) && (mask_[Index(x, y)] & kCovered); }
    bool IsPainted(int x, int y) const { return InRange(x, y) && (mask_[Index(x, y)] & kPainted); }
    int coveredCount() const { return covered_; }
    int paintedCoveredCount() const { return paintedCovered_; }
    // Painted covered texels / covered texels; 0 when nothing is covered.
    float coverage() const { return covered_ > 0 ? static_cast<float>(paintedCovered_) / static_cast<float>(covered_) : 0.0f; }

    // ---- saving ----
    const std::string& saveName() const { return _SaveName; }
    void SetSaveName(std::string name) { _SaveName = std::move(name); }
    // <save folder>/paint/<safe name>.png
    std::filesystem::path SavePath() const;
    // Writes the texture as PNG (whole or not at all); false, with one error, on failure.
    bool Save();
    // Reads the texture saved under the save name; texels with alpha > 0 count as
    // painted. False (and the texture unchanged) when there is no readable PNG of
    // this size: one warning names what is wrong with a file that is there.
    bool Load();

    template <class V>
    static void Fields(V& v) {
        v("_Resolution", &Paintable::_Resolution, Limit{8, 4096});
        v("_BaseColor", &Paintable::_BaseColor);
        v("_CoverRange", &Paintable::_CoverRange);
        v("_SaveName", &Paintable::_SaveName);
        v.Method("Save", &Paintable::Save);
        v.Method("Load", &Paintable::Load);
        v.Method("ClearPaint", &Paintable::ClearPaint);
    }

private:
    static constexpr uint8_t kCovered = 1, kPainted = 2;
    bool InRange(int x, int y) const { return x >= 0 && y >= 0 && x < size_ && y < size_; }
    size_t Index(int x, int y) const { return static_cast<size_t>(y) * static_cast<size_t>(size_) + static_cast<size_t>(x); }
    std::string Where() const;
    void Recount();

    bool ready_ = false;
    bool failed_ = false;
    int size_ = 0;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> mask_;  // kCovered | kPainted per texel
    int covered_ = 0;
    int paintedCovered_ = 0;
    uint64_t revision_ = 0;
    RenderId textureId_;
    // d(uv)/d(local x, y) of the mesh's texture mapping, from its largest front triangle.
    float uvPerLocal_[2][2] = {{0, 0}, {0, 0}};
    std::shared_ptr<const Mesh> mesh_;

    // What the mesh alone decides: the covered set and the texture mapping, for one
    // mesh, size and range. Shared, read-only, between a template and its copies.
    struct Coverage;
    static std::shared_ptr<const Coverage> MakeCoverage(std::shared_ptr<const Mesh> mesh, const std::string& coverRange,
                                                        int size);
    std::shared_ptr<const Coverage> prepared_;
};

// Paints into the part under it: in every frame in which its node moved, a ray
// from the node along +z finds the first collider on `_LayerMask`; if that
// node (or a parent) has a Paintable, a disc of `_Radius` world units in
// `_Color` is painted at the hit's texture coordinate.
class PaintBrush : public Component {
public:
    static constexpr const char* kTypeName = "PaintBrush";

    float _Radius = 0.1f;
    Color _Color = Color::White();
    LayerMask _LayerMask = LayerMask::All();
    // Length of the ray from the brush.
    float _MaxDistance = 100.0f;

    void Start() override;
    void LateUpdate() override;

    // The paintable painted last, and the covered texels it gained that frame.
    Paintable* lastTarget() const { return lastTarget_.Get(); }
    int lastPainted() const { return lastPainted_; }
    // Casts and paints now, moved or not.
    void PaintNow();

    template <class V>
    static void Fields(V& v) {
        v("_Radius", &PaintBrush::_Radius);
        v("_Color", &PaintBrush::_Color);
        v("_LayerMask", &PaintBrush::_LayerMask);
        v("_MaxDistance", &PaintBrush::_MaxDistance);
        v.Method("PaintNow", &PaintBrush::PaintNow);
    }

private:
    Vector3 lastPosition_{0.0f};
    Ref<Paintable> lastTarget_;
    int lastPainted_ = 0;
};

}  // namespace shimmer
