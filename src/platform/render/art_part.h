// A part of an art piece: a flat shape extruded to a thin solid, described by
// level-template data and built into a Mesh for the node's MeshFilter,
// MeshRenderer and MeshCollider.
//
// Geometry (node-local units):
// - The shape lies in the node's x/y plane, centred on the origin for the
//   parametric shapes; an outline is used where its points are.
// - The camera looks along +z at the piece from negative z, so the front face
//   is the face at z = -_Depth / 2 (normal -z) and the back face is at
//   z = +_Depth / 2 (normal +z); side walls join them.
// - Texture coordinates are one planar mapping over the outline's bounds,
//   u = (x - minX) / (maxX - minX), v = (y - minY) / (maxY - minY), on every
//   vertex (front, back and walls), so a hit anywhere maps under the spot it
//   lies on as the camera sees it.
// - Triangles: the front face first, then the back face, then the walls,
//   named by the mesh's ranges "front", "back" and "sides" (mesh.h).
//   CoverageMask() gives the texels the front face covers, for painting.
//
// The shapes and the fields they read:
//   Outline  _Outline: the corners in order (either winding), a simple polygon
//            of 3 to 1024 points; triangulated by ear clipping.
//   Circle   _Radius, _Segments (corners of the rim).
//   Star     _Radius (tips), _InnerRadius (notches), _Points (tips; 2 or more);
//            a tip points up (+y).
//   Heart    _Radius (half the width), _Segments; the point is at the bottom.
//   Petal    _Radius (half the length, along y), _InnerRadius (half the width),
//            _Segments; pointed at the bottom (-y), round at the top.
//   Ring     _Radius (outside), _InnerRadius (the hole), _Segments.
//   Arc      a band of a ring: _Radius (outside), _InnerRadius (inside),
//            _Angle (degrees swept, above 0 and below 360), _Segments (steps
//            along the band); the sweep is centred on +y about the origin, so
//            180 is an arch standing on the x axis (a rainbow's band).
// Every shape also reads _Depth (> 0) and _Color. _Segments is 3 to 1024, _Points
// 2 to 512 (a file giving more does not load; ear clipping grows with the cube of
// the corners, and 1024 takes about 80 ms).
//
// The mesh is built where the part's scene or template file is built (on the
// loading thread when the scene loads in the background), else on first request
// (a part made in code: Awake, a collider or a painter asking), and again by
// Rebuild(). A copy of a part (a placed template, Instantiate) shares the mesh
// of its original. Meshes are never changed once built, so sharing is safe.
// Bad data logs one error naming the node and the field, once the part is in a
// scene and asked for its mesh (so a part built on the loading thread speaks
// from the main thread, by its path in the scene); the part has no mesh.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/render/mesh.h"

namespace shimmer {

enum class ArtShape { Outline, Circle, Star, Heart, Petal, Ring, Arc };

template <>
struct EnumNames<ArtShape> {
    static constexpr std::pair<ArtShape, const char*> entries[] = {
        {ArtShape::Outline, "Outline"}, {ArtShape::Circle, "Circle"}, {ArtShape::Star, "Star"},
        {ArtShape::Heart, "Heart"},     {ArtShape::Petal, "Petal"},   {ArtShape::Ring, "Ring"},
        {ArtShape::Arc, "Arc"},
    };
};

class ArtPart : public Component, public MeshSource {
public:
    static constexpr const char* kTypeName = "ArtPart";

    ArtShape _Shape = ArtShape::Circle;
    std::vector<Vector2> _Outline;
    float _Radius = 1.0f;
    float _InnerRadius = 0.5f;
    int _Points = 5;
    int _Segments = 48;
    float _Angle = 180.0f;
    float _Depth = 0.1f;
    Color _Color = Color::White();

    // Builds the mesh, hands it to the node's MeshFilter and the colour to its MeshRenderer.
    void Awake() override;
    // Builds the mesh where the file is built (see FieldOps::prepare); says nothing.
    void PrepareFromFields();
    // Takes the mesh of the part this one is a copy of.
    void CopyPrepared(const ArtPart& from);

    // Whether the mesh (or the finding that the data is bad) is made, without making it.
    bool isBuilt() const { return built_; }
    // The part's mesh, built if it is not yet; null when the data is bad.
    std::shared_ptr<const Mesh> mesh();
    std::shared_ptr<const Mesh> SourceMesh() override { return mesh(); }
    // Builds the mesh again from the fields (after they changed) and updates the
    // node's MeshFilter, MeshRenderer and MeshColliders.
    void Rebuild();

    // The outline's bounds in the node's x/y plane (what the texture spans);
    // zero when there is no mesh.
    Vector2 outlineMin();
    Vector2 outlineMax();
    // The outer outline as built (counter-clockwise, cleaned), node-local x/y.
    const std::vector<Vector2>& outline();
    // Local z of the front face.
    float frontZ() const { return -_Depth * 0.5f; }
    // Triangles of the front face: the first ones of the mesh.
    int frontTriangleCount();
    // The texels of a width x height texture that the front face covers, row by
    // row from v = 0 (see RasterizeUvCoverage in mesh.h); empty without a mesh.
    std::vector<uint8_t> CoverageMask(int width, int height);

    template <class V>
    static void Fields(V& v) {
        v("_Shape", &ArtPart::_Shape);
        v("_Outline", &ArtPart::_Outline, Limit{0, 1024});
        v("_Radius", &ArtPart::_Radius);
        v("_InnerRadius", &ArtPart::_InnerRadius);
        v("_Points", &ArtPart::_Points, Limit{0, 512});
        v("_Segments", &ArtPart::_Segments, Limit{0, 1024});
        v("_Angle", &ArtPart::_Angle);
        v("_Depth", &ArtPart::_Depth);
        v("_Color", &ArtPart::_Color);
        v.Method("Rebuild", &ArtPart::Rebuild);
    }

private:
    void Build();
    // Builds if not yet built, and says once what is wrong with the data.
    void Ready();
    void HandOut();

    bool built_ = false;
    // What is wrong with the data (empty when the mesh built), and whether it was said.
    std::string fault_;
    bool faultSaid_ = false;
    std::shared_ptr<Mesh> mesh_;
    std::vector<Vector2> outline_;
    Vector2 min_{0.0f}, max_{0.0f};
    int frontTriangles_ = 0;
};

}  // namespace shimmer
