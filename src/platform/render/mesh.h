// Meshes: triangle lists with normals and texture coordinates, shared by the
// components that use them (MeshFilter, MeshRenderer, MeshCollider, painting).
//
// Conventions:
// - Positions are in the node's local space (left-handed, y up, +z forward).
// - Triangle t is indices[3t], indices[3t + 1], indices[3t + 2]; the physics
//   reports this t as a hit's triangle index.
// - A triangle (a, b, c) is wound so that cross(b - a, c - a) points out of the
//   surface; seen from outside, on screen, that is clockwise.
// - A mesh may name ranges of its triangles ("front", "back", "sides" for the
//   extruded art parts), so that a painter can tell the face it paints.
// - A mesh given to a collider is treated as frozen: to change a shape, build a
//   new Mesh and hand it over again (MeshCollider::RefreshMesh).
//
// Mesh files (assets, read by Mesh::LoadAsset) are JSON:
//   { "positions": [[x, y, z], ...], "normals": [[x, y, z], ...],
//     "uvs": [[u, v], ...], "indices": [i, ...],
//     "ranges": [{ "name": "front", "first": 0, "count": 12 }] }
// normals, uvs and ranges may be left out (normals are then computed per vertex).
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/render/material.h"
#include "platform/render/texture.h"

namespace shimmer {

class SceneNode;

// An axis-aligned box by centre and half size.
struct Bounds {
    Vector3 center{0.0f};
    Vector3 extents{0.0f};

    static Bounds FromMinMax(const Vector3& min, const Vector3& max) { return {(min + max) * 0.5f, (max - min) * 0.5f}; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    Vector3 size() const { return extents * 2.0f; }
    // Grows the box to hold `p`.
    void Encapsulate(const Vector3& p);
    void Encapsulate(const Bounds& b);
    bool Contains(const Vector3& p) const;
    bool Intersects(const Bounds& b) const;
    // The box of this one after an affine transform (the box of its eight corners).
    Bounds Transformed(const Matrix4& m) const;
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// A run of triangles with a name ("front" of an art part).
struct TriangleRange {
    std::string name;
    int first = 0;  // first triangle
    int count = 0;  // number of triangles
    friend bool operator==(const TriangleRange&, const TriangleRange&) = default;
};

// Names of the ranges an extruded part carries (ArtPart).
inline constexpr const char* kFrontFaceRange = "front";
inline constexpr const char* kBackFaceRange = "back";
inline constexpr const char* kSideWallsRange = "sides";

class Mesh {
public:
    std::string name;
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;  // one per position, or empty
    std::vector<Vector2> uvs;      // one per position, or empty
    std::vector<uint32_t> indices;  // three per triangle
    std::vector<TriangleRange> ranges;
    // Box of the positions; RecalculateBounds keeps it.
    Bounds bounds;
    // The render device's copy of a mesh is made once: change a mesh that has
    // been drawn by building a new one (a copy gets a new identity).
    RenderId renderId;

    int vertexCount() const { return static_cast<int>(positions.size()); }
    int triangleCount() const { return static_cast<int>(indices.size() / 3); }

    void RecalculateBounds();
    // Area-weighted vertex normals from the triangles.
    void RecalculateNormals();
    // A range by name; null when the mesh has none of that name.
    const TriangleRange* FindRange(std::string_view rangeName) const;
    // The range of every triangle.
    TriangleRange AllTriangles() const { return {"all", 0, triangleCount()}; }

    // Checks the arrays agree (index bounds, counts, ranges, finite positions);
    // false with a message naming what is wrong.
    bool Validate(std::string& error) const;

    // Texture coordinate at barycentric weights (w0, w1, w2) of triangle t;
    // zero when the mesh has no uvs or t is out of range.
    Vector2 UvAt(int triangle, const Vector3& barycentric) const;

    // Reads a mesh file (format above). Null with `error` set when it does not load.
    static std::shared_ptr<Mesh> LoadAsset(const std::filesystem::path& file, std::string& error);
};

// Which texels of a width x height texture the given triangles cover in uv space.
// The result has width * height bytes, row by row from v = 0 (the bottom, y up)
// to v = 1; a byte is 1 where the texel's centre ((x + 0.5) / width,
// (y + 0.5) / height) lies inside (or on the edge of) one of the triangles, else 0.
// A texture coordinate (u, v) falls in texel (floor(u * width), floor(v * height)).
// Empty when the size is not positive or the mesh has no uvs.
std::vector<uint8_t> RasterizeUvCoverage(const Mesh& mesh, const TriangleRange& triangles, int width, int height);

// A component that makes a mesh for its node (ArtPart); the mesh is built on
// first request, so it is there before Awake and on templates too.
class MeshSource {
public:
    virtual ~MeshSource() = default;
    virtual std::shared_ptr<const Mesh> SourceMesh() = 0;
};

// Holds the mesh of its node: a mesh file (`sharedMesh`) or one set at run time
// (SetMesh, which wins and is not saved with the scene).
class MeshFilter : public Component {
public:
    static constexpr const char* kTypeName = "MeshFilter";

    Asset<Mesh> sharedMesh;

    // The run-time mesh, else the file's; null when neither is set.
    std::shared_ptr<const Mesh> mesh() const { return runtime_ ? runtime_ : std::shared_ptr<const Mesh>(sharedMesh.ptr); }
    void SetMesh(std::shared_ptr<const Mesh> m) { runtime_ = std::move(m); }

    template <class V>
    static void Fields(V& v) {
        v("sharedMesh", &MeshFilter::sharedMesh);
    }

private:
    std::shared_ptr<const Mesh> runtime_;
};

// Shows its node's mesh with a material (see material.h and render_system.h).
// The colour drawn is `color` times the material's colour; ArtPart sets `color`
// to the part's colour.
class MeshRenderer : public Component {
public:
    static constexpr const char* kTypeName = "MeshRenderer";

    Color color = Color::White();
    // The material file this renderer shares with others; none: plain lit white.
    Asset<Material> sharedMaterial;
    // While its node is inactive under an active parent, drawn as a faint
    // silhouette (the parts of an art piece still to come).
    bool _ShowWhenInactive = false;

    const Color& GetColor() const { return color; }
    void SetColor(const Color& c) { color = c; }
    // The mesh to draw: the node's (FindMesh).
    std::shared_ptr<const Mesh> mesh() const;

    // This renderer's own material: on first call a copy of the shared one (or a
    // plain lit one), which no other renderer sees; later calls give the same.
    Material* material();
    // Makes `m` this renderer's own material (null: back to the shared one).
    void SetMaterial(std::shared_ptr<Material> m) { instance_ = std::move(m); }
    // What is drawn with: the own material when there is one, else the shared one; may be null.
    const Material* activeMaterial() const { return instance_ ? instance_.get() : sharedMaterial.Get(); }

    template <class V>
    static void Fields(V& v) {
        v("color", &MeshRenderer::color);
        v("material", &MeshRenderer::sharedMaterial);
        v("_ShowWhenInactive", &MeshRenderer::_ShowWhenInactive);
    }

private:
    std::shared_ptr<Material> instance_;
};

// The mesh of a node: its MeshFilter's, else the one a MeshSource (ArtPart) on it makes.
std::shared_ptr<const Mesh> FindMesh(const SceneNode& node);

}  // namespace shimmer
