// Sections: bounds; mesh arithmetic; mesh files; uv coverage; components.
#include "platform/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/core/json_file.h"
#include "platform/core/scene_node.h"

namespace shimmer {

// ---- bounds ----

void Bounds::Encapsulate(const Vector3& p) {
    const Vector3 lo = glm::min(min(), p);
    const Vector3 hi = glm::max(max(), p);
    *this = FromMinMax(lo, hi);
}

void Bounds::Encapsulate(const Bounds& b) {
    const Vector3 lo = glm::min(min(), b.min());
    const Vector3 hi = glm::max(max(), b.max());
    *this = FromMinMax(lo, hi);
}

bool Bounds::Contains(const Vector3& p) const {
    const Vector3 d = glm::abs(p - center);
    return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}

bool Bounds::Intersects(const Bounds& b) const {
    const Vector3 d = glm::abs(b.center - center);
    const Vector3 e = extents + b.extents;
    return d.x <= e.x && d.y <= e.y && d.z <= e.z;
}

Bounds Bounds::Transformed(const Matrix4& m) const {
    // The centre moves with the matrix; the half size grows by the absolute linear part.
    const Vector3 c = Vector3(m * Vector4(center, 1.0f));
    Vector3 e(0.0f);
    for (int col = 0; col < 3; ++col) e += glm::abs(Vector3(m[col])) * extents[col];
    return {c, e};
}

// ---- mesh arithmetic ----

void Mesh::RecalculateBounds() {
    if (positions.empty()) {
        bounds = {};
        return;
    }
    Vector3 lo = positions[0], hi = positions[0];
    for (const Vector3& p : positions) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    bounds = Bounds::FromMinMax(lo, hi);
}

void Mesh::RecalculateNormals() {
    normals.assign(positions.size(), Vector3(0.0f));
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        // Unnormalised: longer cross products weigh larger triangles more.
        const Vector3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vector3& n : normals) {
        const float len = glm::length(n);
        n = len > 0 ? n / len : Vector3(0.0f);
    }
}

const TriangleRange* Mesh::FindRange(std::string_view rangeName) const {
    for (const TriangleRange& r : ranges)
        if (r.name == rangeName) return &r;
    return nullptr;
}

bool Mesh::Validate(std::string& error) const {
    if (indices.size() % 3 != 0) {
        error = "the index count " + std::to_string(indices.size()) + " is not a multiple of 3";
        return false;
    }
    if (!normals.empty() && normals.size() != positions.size()) {
        error = std::to_string(normals.size()) + " normals for " + std::to_string(positions.size()) + " positions";
        return false;
    }
    if (!uvs.empty() && uvs.size() != positions.size()) {
        error = std::to_string(uvs.size()) + " uvs for " + std::to_string(positions.size()) + " positions";
        return false;
    }
    for (size_t i = 0; i < positions.size(); ++i) {
        const Vector3& p = positions[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            error = "position " + std::to_string(i) + " is not a finite number";
            return false;
        }
    }
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= positions.size()) {
            error = "index " + std::to_string(i) + " (" + std::to_string(indices[i]) + ") is past the " +
                    std::to_string(positions.size()) + " positions";
            return false;
        }
    for (const TriangleRange& r : ranges)
        if (r.first < 0 || r.count < 0 || int64_t{r.first} + r.count > triangleCount()) {
            error = "range \"" + r.name + "\" runs past the " + std::to_string(triangleCount()) + " triangles";
            return false;
        }
    return true;
}

Vector2 Mesh::UvAt(int triangle, const Vector3& w) const {
    if (uvs.empty() || triangle < 0 || triangle >= triangleCount()) return Vector2(0.0f);
    const size_t t = static_cast<size_t>(triangle) * 3;
    return uvs[indices[t]] * w.x + uvs[indices[t + 1]] * w.y + uvs[indices[t + 2]] * w.z;
}

// ---- mesh files ----

namespace {

template <int N>
bool ReadVectors(const Json& doc, const char* key, std::vector<glm::vec<N, float>>& out, bool required,
                 std::string& error) {
    auto it = doc.find(key);
    if (it == doc.end()) {
        if (required) error = std::string("\"") + key + "\" is missing (expected an array of " + std::to_string(N) + "-number arrays)";
        return !required;
    }
    if (!it->is_array()) {
        error = std::string("\"") + key + "\" is not an array";
        return false;
    }
    out.resize(it->size());
    for (size_t i = 0; i < it->size(); ++i) {
        const auto& e = (*it)[i];
        if (!e.is_array() || e.size() != N) {
            error = std::string("/") + key + "/" + std::to_string(i) + ": expected an array of " + std::to_string(N) + " numbers";
            return false;
        }
        for (int k = 0; k < N; ++k) {
            // A double past a float's range would not convert (undefined, not infinity).
            const double d = e[k].is_number() ? e[k].get<double>() : 0.0;
            if (!e[k].is_number() || !(std::abs(d) <= std::numeric_limits<float>::max())) {
                error = std::string("/") + key + "/" + std::to_string(i) + ": expected numbers";
                return false;
            }
            out[i][k] = static_cast<float>(d);
        }
    }
    return true;
}

}  // namespace

std::shared_ptr<Mesh> Mesh::LoadAsset(const std::filesystem::path& file, std::string& error) {
    Json doc;
    try {
        doc = ReadJsonFile(file, file.generic_string(), Links::Refuse);
    } catch (const LoadError& e) {
        error = e.what();
        return nullptr;
    }
    auto fail = [&](const std::string& what) {
        error = file.generic_string() + ": " + what;
        return nullptr;
    };
    if (!doc.is_object()) return fail("expected an object with \"positions\" and \"indices\"");
    auto mesh = std::make_shared<Mesh>();
    mesh->name = file.stem().string();
    std::string what;
    if (!ReadVectors<3>(doc, "positions", mesh->positions, true, what)) return fail(what);
    if (!ReadVectors<3>(doc, "normals", mesh->normals, false, what)) return fail(what);
    if (!ReadVectors<2>(doc, "uvs", mesh->uvs, false, what)) return fail(what);
    auto idx = doc.find("indices");
    if (idx == doc.end() || !idx->is_array()) return fail("\"indices\" is missing (expected an array of integers)");
    mesh->indices.reserve(idx->size());
    for (size_t i = 0; i < idx->size(); ++i) {
        const auto& e = (*idx)[i];
        if (!e.is_number_integer() || e.get<int64_t>() < 0 || e.get<int64_t>() > UINT32_MAX)
            return fail("/indices/" + std::to_string(i) + ": expected a vertex number");
        mesh->indices.push_back(static_cast<uint32_t>(e.get<int64_t>()));
    }
    if (auto r = doc.find("ranges"); r != doc.end()) {
        if (!r->is_array()) return fail("\"ranges\" is not an array");
        for (size_t i = 0; i < r->size(); ++i) {
            const auto& e = (*r)[i];
            // Triangle numbers: whole numbers from 0 that an int holds (a larger one would wrap).
            const auto triangles = [&](const char* k) {
                return e.contains(k) && e[k].is_number_integer() && e[k].get<int64_t>() >= 0 &&
                       e[k].get<int64_t>() <= std::numeric_limits<int>::max();
            };
            if (!e.is_object() || !e.contains("name") || !e["name"].is_string() || !triangles("first") ||
                !triangles("count"))
                return fail("/ranges/" + std::to_string(i) + ": expected {\"name\", \"first\", \"count\"}");
            mesh->ranges.push_back(
                {e["name"].get<std::string>(), static_cast<int>(e["first"].get<int64_t>()), static_cast<int>(e["count"].get<int64_t>())});
        }
    }
    if (!mesh->Validate(what)) return fail(what);
    if (mesh->normals.empty()) mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    return mesh;
}

// ---- uv coverage ----

namespace {
// One edge of a triangle in texel space: (q - p) x (centre - p), with the row's
// half made once per row.
struct CoverageEdge {
    Vector2 p, d;  // start and direction
    float RowTerm(float py) const { return d.x * (py - p.y); }
    float At(float rowTerm, float px) const { return rowTerm - d.y * (px - p.x); }
    // The texel test against this edge, inclusive, with a small tolerance.
    bool Inside(float rowTerm, int x, float eps) const { return At(rowTerm, static_cast<float>(x) + 0.5f) >= eps; }

    // Narrows [lo, hi] (texel columns of one row) to the texels this edge keeps.
    // Along a row the test is monotone in x (each rounded step is), so the texels it
    // keeps are one run reaching one end of the row: the run's other end is found
    // from the crossing worked out in closed form, then put right by the test
    // itself, so the texels kept are exactly those the test keeps.
    void Narrow(float rowTerm, float eps, int& lo, int& hi) const {
        if (lo > hi) return;
        if (d.y == 0) {  // the test is the same all along the row
            if (!Inside(rowTerm, lo, eps)) hi = lo - 1;
            return;
        }
        // The centre where the edge function equals eps: px = p.x + (rowTerm - eps) / d.y.
        const float cross = p.x + (rowTerm - eps) / d.y - 0.5f;
        if (d.y > 0) {  // kept up to the crossing: find the last texel kept
            int x = !(cross >= static_cast<float>(lo - 1)) ? lo - 1
                    : !(cross <= static_cast<float>(hi))   ? hi
                                                           : static_cast<int>(std::floor(cross));
            while (x >= lo && !Inside(rowTerm, x, eps)) --x;
            while (x < hi && Inside(rowTerm, x + 1, eps)) ++x;
            hi = x;
        } else {  // kept from the crossing on: find the first texel kept
            int x = !(cross >= static_cast<float>(lo)) ? lo
                    : !(cross <= static_cast<float>(hi + 1)) ? hi + 1
                                                             : static_cast<int>(std::ceil(cross));
            while (x <= hi && !Inside(rowTerm, x, eps)) ++x;
            while (x > lo && Inside(rowTerm, x - 1, eps)) --x;
            lo = x;
        }
    }
};
}  // namespace

std::vector<uint8_t> RasterizeUvCoverage(const Mesh& mesh, const TriangleRange& range, int width, int height) {
    if (width <= 0 || height <= 0 || mesh.uvs.size() != mesh.positions.size() || mesh.uvs.empty()) return {};
    std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    const int first = std::max(0, range.first);
    const int last = std::min(mesh.triangleCount(), range.first + range.count);
    for (int t = first; t < last; ++t) {
        const size_t i = static_cast<size_t>(t) * 3;
        // Texel space: texel (x, y) has its centre at (x + 0.5, y + 0.5).
        const Vector2 scale(static_cast<float>(width), static_cast<float>(height));
        Vector2 a = mesh.uvs[mesh.indices[i]] * scale;
        Vector2 b = mesh.uvs[mesh.indices[i + 1]] * scale;
        Vector2 c = mesh.uvs[mesh.indices[i + 2]] * scale;
        float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (area == 0) continue;
        if (area < 0) {  // either winding covers the same texels
            std::swap(b, c);
            area = -area;
        }
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}) - 0.5f)));
        const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}) - 0.5f)));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}) - 0.5f)));
        const int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}) - 0.5f)));
        // Edge functions, inclusive: a centre on a shared edge counts for both sides.
        const CoverageEdge ab{a, b - a}, bc{b, c - b}, ca{c, a - c};
        // A small tolerance keeps centres that lie exactly on an edge despite rounding.
        const float eps = -1e-4f * area;
        for (int y = y0; y <= y1; ++y) {
            const float py = static_cast<float>(y) + 0.5f;
            // Each row is one run of covered texels: the bounds narrowed by each edge.
            int lo = x0, hi = x1;
            ab.Narrow(ab.RowTerm(py), eps, lo, hi);
            bc.Narrow(bc.RowTerm(py), eps, lo, hi);
            ca.Narrow(ca.RowTerm(py), eps, lo, hi);
            uint8_t* row = mask.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
            if (lo <= hi) std::fill(row + lo, row + hi + 1, uint8_t{1});
        }
    }
    return mask;
}

// ---- components ----

std::shared_ptr<const Mesh> FindMesh(const SceneNode& node) {
    if (auto* filter = node.GetComponent<MeshFilter>())
        if (auto m = filter->mesh()) return m;
    for (size_t i = 0; i < node.ComponentCount(); ++i)
        if (auto* source = dynamic_cast<MeshSource*>(node.GetComponentAt(i)))
            if (auto m = source->SourceMesh()) return m;
    return nullptr;
}

std::shared_ptr<const Mesh> MeshRenderer::mesh() const { return FindMesh(node()); }

Material* MeshRenderer::material() {
    if (!instance_) instance_ = sharedMaterial ? std::make_shared<Material>(*sharedMaterial.Get()) : std::make_shared<Material>();
    return instance_.get();
}

}  // namespace shimmer
