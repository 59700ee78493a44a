// Sections: the flat shapes; extrusion into a mesh; the component.
#include "platform/render/art_part.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <glm/gtc/constants.hpp>

#include "platform/services/log.h"
#include "platform/physics/physics.h"
#include "platform/render/polygon.h"
#include "platform/core/scene_node.h"

namespace shimmer {

namespace {

constexpr float kPi = glm::pi<float>();

// A face in the x/y plane: its corners, its triangles (counter-clockwise index
// triples into `points`) and its boundary loops, each with the solid on its
// left (the outside counter-clockwise, a hole clockwise).
struct Face {
    std::vector<Vector2> points;
    std::vector<uint32_t> triangles;
    // The first loop must be the outside one and must not be empty: Extrude takes the bounds from
    // it and Build copies the outline from it. Points on no loop are allowed, such as the centre
    // that Fan adds.
    std::vector<std::vector<uint32_t>> loops;
};

// Stream formatting gives short numbers for the fault texts: 0.5 prints as "0.5", where
// std::to_string would give "0.500000".
std::string Num(float f) {
    std::ostringstream s;
    s << f;
    return s.str();
}

std::vector<uint32_t> Sequence(uint32_t first, uint32_t count) {
    std::vector<uint32_t> v(count);
    for (uint32_t i = 0; i < count; ++i) v[i] = first + i;
    return v;
}

// A rim around the centre, fanned from the centre (the shape is star-shaped about it).
Face Fan(std::vector<Vector2> rim) {
    Face f;
    // The count is read before the move empties `rim`.
    const auto n = static_cast<uint32_t>(rim.size());
    f.points = std::move(rim);
    // The centre goes last, at index n, so the rim keeps indices 0 to n - 1 and the loop can leave
    // the centre out.
    f.points.push_back(Vector2(0.0f));
    // The modulo closes the fan: a rim of 3 gives (3,0,1), (3,1,2), (3,2,0). The triangles are
    // counter-clockwise only because the rim is.
    for (uint32_t i = 0; i < n; ++i) f.triangles.insert(f.triangles.end(), {n, i, (i + 1) % n});
    f.loops.push_back(Sequence(0, n));
    return f;
}

// Corner 0 lies on +x and the rest follow counter-clockwise. The full turn is not repeated as a
// corner, so 4 segments give angles 0, 90, 180 and 270 degrees.
std::vector<Vector2> Circle(float radius, int segments) {
    std::vector<Vector2> rim;
    for (int i = 0; i < segments; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        rim.emplace_back(radius * std::cos(a), radius * std::sin(a));
    }
    return rim;
}

std::vector<Vector2> Star(float outer, float inner, int points) {
    std::vector<Vector2> rim;
    // Tips and notches alternate, starting with a tip at 90 degrees: 5 points give 10 corners, 36
    // degrees apart, with the even ones at `outer`. Any two positive radii keep the shape
    // star-shaped about the centre, so `inner` need not be the smaller one for Fan to work.
    for (int k = 0; k < 2 * points; ++k) {
        const float a = kPi / 2 + kPi * static_cast<float>(k) / static_cast<float>(points);
        const float r = k % 2 == 0 ? outer : inner;
        rim.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return rim;
}

// The classic heart curve, scaled to a half width of `radius` and centred on its box.
std::vector<Vector2> Heart(float radius, int segments) {
    std::vector<Vector2> pts;
    // 16 sin^3 t peaks at 16, so this scale puts the widest corner at `radius`. The peak is met
    // exactly when `segments` is a multiple of 4; other counts come out slightly narrower.
    const float s = radius / 16.0f;
    float lo = 1e30f, hi = -1e30f;
    for (int i = 0; i < segments; ++i) {
        const float t = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        const float st = std::sin(t);
        const float x = 16 * st * st * st;
        const float y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
        pts.emplace_back(x * s, y * s);
        lo = std::min(lo, y * s);
        hi = std::max(hi, y * s);
    }
    // Only y needs centring, because x is symmetric about 0. The corners run clockwise, from the
    // notch over the right side to the tip, and Build reverses them.
    for (Vector2& p : pts) p.y -= (lo + hi) * 0.5f;
    return pts;
}

// A drop: pointed at -y, round at +y; x = w sin t sin(t/2) peaks at about 0.7698 w.
std::vector<Vector2> Petal(float halfLength, float halfWidth, int segments) {
    std::vector<Vector2> pts;
    // Dividing by the peak makes the widest point equal to `halfWidth`: 0.5 gives w of about 0.65,
    // and 0.65 * 0.7698 is 0.5 again.
    const float w = halfWidth / 0.769800359f;
    for (int i = 0; i < segments; ++i) {
        const float t = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        // sin(t/2) is 0 at the bottom (t = 0) and 1 at the top (t = pi), which pinches one end and
        // rounds the other. The corners run counter-clockwise, up the right side first.
        pts.emplace_back(w * std::sin(t) * std::sin(t / 2), -halfLength * std::cos(t));
    }
    return pts;
}

Face Ring(float outer, float inner, int segments) {
    Face f;
    const auto n = static_cast<uint32_t>(segments);
    f.points = Circle(outer, segments);
    const std::vector<Vector2> hole = Circle(inner, segments);
    // Both rims use the same angles, so outer corner i faces inner corner n + i.
    f.points.insert(f.points.end(), hole.begin(), hole.end());
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t j = (i + 1) % n;
        // Each quad i, j, n + j, n + i is split along the diagonal from i to n + j. With n = 3 the
        // last quad wraps to j = 0 and gives (2,0,3) and (2,3,5).
        f.triangles.insert(f.triangles.end(), {i, j, n + j});
        f.triangles.insert(f.triangles.end(), {i, n + j, n + i});
    }
    f.loops.push_back(Sequence(0, n));
    std::vector<uint32_t> back = Sequence(n, n);
    // The hole has to run clockwise to keep the solid on its left. Left as it was, Extrude would
    // point the hole's wall normals into the material.
    std::reverse(back.begin(), back.end());
    f.loops.push_back(std::move(back));
    return f;
}

// A band between two circles over `sweepDegrees`, centred on +y: the outer rim
// counter-clockwise, then the inner one back, joined by a strip of quads.
Face Arc(float outer, float inner, float sweepDegrees, int segments) {
    Face f;
    const auto n = static_cast<uint32_t>(segments) + 1;  // corners along each rim
    const float sweep = glm::radians(sweepDegrees);
    // Half the sweep lies on each side of 90 degrees: 180 runs from 0 to 180 degrees, 90 from 45
    // to 135.
    const float first = kPi / 2 - sweep / 2;
    for (float r : {outer, inner})
        for (uint32_t i = 0; i < n; ++i) {
            const float a = first + sweep * static_cast<float>(i) / static_cast<float>(segments);
            f.points.emplace_back(r * std::cos(a), r * std::sin(a));
        }
    // There is no wrap here, unlike in Ring: the band is open, so n corners along a rim make n - 1
    // quads.
    for (uint32_t i = 0; i + 1 < n; ++i) {
        f.triangles.insert(f.triangles.end(), {i, i + 1, n + i + 1});
        f.triangles.insert(f.triangles.end(), {i, n + i + 1, n + i});
    }
    std::vector<uint32_t> loop = Sequence(0, n);
    // The test comes before the decrement, so the unsigned counter can reach 0 and still stop.
    // With n = 3 the loop is 0, 1, 2, 5, 4, 3; being a single loop, it also gives the band's two
    // ends their walls.
    for (uint32_t i = n; i-- > 0;) loop.push_back(n + i);
    f.loops.push_back(std::move(loop));
    return f;
}

// The front face, back face and walls of a face pushed out to `depth`.
std::shared_ptr<Mesh> Extrude(const Face& face, float depth, Vector2& lo, Vector2& hi) {
    // Bounds come from the outside loop alone, since holes lie within it. `lo` and `hi` are handed
    // back to Build, which keeps them as the part's outline bounds.
    lo = hi = face.points[face.loops[0][0]];
    for (uint32_t i : face.loops[0]) {
        lo = glm::min(lo, face.points[i]);
        hi = glm::max(hi, face.points[i]);
    }
    const Vector2 span = hi - lo;
    const Vector2 base = lo;
    // Maps the bounds to 0..1: with x from -1 to 1, x = 0.5 gives u = 0.75. The face must have
    // both width and height, or this divides by zero.
    auto uv = [&](const Vector2& p) { return (p - base) / span; };

    auto mesh = std::make_shared<Mesh>();
    Mesh& m = *mesh;
    const float zFront = -depth * 0.5f, zBack = depth * 0.5f;
    const auto n = static_cast<uint32_t>(face.points.size());
    // All points are added once per face, so the back copy of point i is vertex n + i. The sign of
    // z picks the normal, which relies on the depth being above 0.
    for (float z : {zFront, zBack})
        for (const Vector2& p : face.points) {
            m.positions.emplace_back(p.x, p.y, z);
            m.normals.emplace_back(0.0f, 0.0f, z < 0 ? -1.0f : 1.0f);
            m.uvs.push_back(uv(p));
        }
    // Seen from -z the face's counter-clockwise triangles turn the other way,
    // so the front takes them reversed to point its normals at -z.
    for (size_t t = 0; t < face.triangles.size(); t += 3)
        m.indices.insert(m.indices.end(), {face.triangles[t], face.triangles[t + 2], face.triangles[t + 1]});
    for (size_t t = 0; t < face.triangles.size(); t += 3)
        m.indices.insert(m.indices.end(), {n + face.triangles[t], n + face.triangles[t + 1], n + face.triangles[t + 2]});
    const int faceTriangles = static_cast<int>(face.triangles.size() / 3);

    for (const auto& loop : face.loops) {
        for (size_t k = 0; k < loop.size(); ++k) {
            // Each wall gets four vertices of its own, because its normal differs from those of
            // the faces and of the neighbouring walls; sharing them would need one normal for
            // several directions.
            const Vector2 p = face.points[loop[k]];
            const Vector2 q = face.points[loop[(k + 1) % loop.size()]];
            const Vector2 d = q - p;
            // An edge running along +x with the solid above it has d = (1, 0) and gets the normal
            // (0, -1), away from the solid. Neighbouring corners must differ, since a zero-length
            // edge has no direction to normalize.
            const Vector3 out = glm::normalize(Vector3(d.y, -d.x, 0.0f));  // the solid is on the loop's left
            const auto first = static_cast<uint32_t>(m.positions.size());
            m.positions.insert(m.positions.end(), {Vector3(p, zFront), Vector3(q, zFront), Vector3(q, zBack), Vector3(p, zBack)});
            m.normals.insert(m.normals.end(), {out, out, out, out});
            m.uvs.insert(m.uvs.end(), {uv(p), uv(q), uv(q), uv(p)});
            // The corners are p front, q front, q back, p back, in an order whose cross product
            // points along `out`, matching the turn of the two faces.
            m.indices.insert(m.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        }
    }
    // Whatever is not front or back is wall, two triangles per loop edge: a 48-segment circle has
    // 48 + 48 face triangles and 96 wall triangles.
    const int walls = m.triangleCount() - 2 * faceTriangles;
    // Ranges count triangles, as name, first and count, and must follow the order in which the
    // indices were added above.
    m.ranges = {{kFrontFaceRange, 0, faceTriangles}, {kBackFaceRange, faceTriangles, faceTriangles},
                {kSideWallsRange, 2 * faceTriangles, walls}};
    m.RecalculateBounds();
    return mesh;
}

}  // namespace

// ---- the component ----

void ArtPart::Build() {
    // Set before the checks, so bad data counts as built too and is not tried again until Rebuild.
    // The results are cleared next, so every early return below leaves no mesh, an empty outline
    // and zero bounds.
    built_ = true;
    // Lets go of the mesh without changing it; copies that share it keep theirs.
    mesh_.reset();
    outline_.clear();
    min_ = max_ = Vector2(0.0f);
    frontTriangles_ = 0;
    fault_.clear();
    faultSaid_ = false;

    // Only records the fault. Ready logs it later, when the node can be named by its path in a
    // scene.
    auto fail = [&](const std::string& what) { fault_ = what; };
    auto positive = [&](const char* field, float value) {
        // NaN fails the first comparison and infinity the second.
        if (value > 0 && std::isfinite(value)) return true;
        fail(std::string(field) + " is " + Num(value) + " (expected a number above 0)");
        return false;
    };
    auto enough = [&](const char* field, int value, int least) {
        if (value >= least) return true;
        fail(std::string(field) + " is " + std::to_string(value) + " (expected " + std::to_string(least) + " or more)");
        return false;
    };
    if (!positive("_Depth", _Depth)) return;

    Face face;
    switch (_Shape) {
        case ArtShape::Circle:
            if (!positive("_Radius", _Radius) || !enough("_Segments", _Segments, 3)) return;
            face = Fan(Circle(_Radius, _Segments));
            break;
        case ArtShape::Star:
            if (!positive("_Radius", _Radius) || !positive("_InnerRadius", _InnerRadius) || !enough("_Points", _Points, 2))
                return;
            face = Fan(Star(_Radius, _InnerRadius, _Points));
            break;
        case ArtShape::Ring:
            if (!positive("_Radius", _Radius) || !positive("_InnerRadius", _InnerRadius) || !enough("_Segments", _Segments, 3))
                return;
            if (_InnerRadius >= _Radius) {
                fail("_InnerRadius " + Num(_InnerRadius) + " is not below _Radius " + Num(_Radius) + " (the hole must fit)");
                return;
            }
            face = Ring(_Radius, _InnerRadius, _Segments);
            break;
        case ArtShape::Arc:
            if (!positive("_Radius", _Radius) || !positive("_InnerRadius", _InnerRadius) || !enough("_Segments", _Segments, 3))
                return;
            if (_InnerRadius >= _Radius) {
                fail("_InnerRadius " + Num(_InnerRadius) + " is not below _Radius " + Num(_Radius) + " (the band must have a width)");
                return;
            }
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused as well.
            if (!(_Angle > 0 && _Angle < 360)) {
                fail("_Angle is " + Num(_Angle) + " (expected degrees above 0 and below 360; a whole band is a Ring)");
                return;
            }
            face = Arc(_Radius, _InnerRadius, _Angle, _Segments);
            break;
        case ArtShape::Heart:
        case ArtShape::Petal:
        case ArtShape::Outline: {
            // These three shapes are not fanned from a centre: they share the cleaning, winding
            // and ear-clipping steps below. `field` names the field to blame if one of those steps
            // fails.
            std::vector<Vector2> pts;
            const char* field = "_Outline";
            if (_Shape == ArtShape::Heart) {
                if (!positive("_Radius", _Radius) || !enough("_Segments", _Segments, 3)) return;
                pts = Heart(_Radius, _Segments);
                field = "_Segments";
            } else if (_Shape == ArtShape::Petal) {
                if (!positive("_Radius", _Radius) || !positive("_InnerRadius", _InnerRadius) || !enough("_Segments", _Segments, 3))
                    return;
                pts = Petal(_Radius, _InnerRadius, _Segments);
                field = "_Segments";
            } else {
                // Checked first because NaN is neither equal to 0 nor below it, so the area tests
                // further down would let it through.
                for (size_t i = 0; i < _Outline.size(); ++i)
                    if (!std::isfinite(_Outline[i].x) || !std::isfinite(_Outline[i].y)) {
                        fail("_Outline point " + std::to_string(i) + " is not a finite number");
                        return;
                    }
                pts = _Outline;
            }
            pts = CleanOutline(pts);
            if (pts.size() < 3 || SignedArea(pts) == 0) {
                fail(std::string(field) + " gives " + std::to_string(pts.size()) +
                     " distinct corners enclosing no area (expected a polygon of 3 or more corners)");
                return;
            }
            // The triangles and the wall normals both need a counter-clockwise outline. The turn
            // has to come before triangulation, whose indices refer to this order.
            if (SignedArea(pts) < 0) std::reverse(pts.begin(), pts.end());
            if (!TriangulateOutline(pts, face.triangles)) {
                fail(std::string(field) + " is not a simple polygon (its edges cross or touch)");
                return;
            }
            // Moved only after triangulation has read the corners; from here on the count must
            // come from `face.points`.
            face.points = std::move(pts);
            face.loops.push_back(Sequence(0, static_cast<uint32_t>(face.points.size())));
            break;
        }
    }

    // Reached only when no check failed, so the face has its outside loop and a depth above 0.
    mesh_ = Extrude(face, _Depth, min_, max_);
    // The name is the node's at the time of building; a copy that shares the mesh shows the name
    // of the original's node.
    mesh_->name = node().name();
    // Going through the loop leaves out the centre of a fan and the inner rim of a ring.
    for (uint32_t i : face.loops[0]) outline_.push_back(face.points[i]);
    frontTriangles_ = static_cast<int>(face.triangles.size() / 3);
}

// After a failed build `mesh_` is null, and that null is passed on too, in place of the mesh from
// before.
void ArtPart::HandOut() {
    if (auto* filter = node().GetComponent<MeshFilter>()) filter->SetMesh(mesh_);
    if (auto* renderer = node().GetComponent<MeshRenderer>()) renderer->SetColor(_Color);
}

void ArtPart::Ready() {
    // Building comes first, since the fault tested below is only known afterwards.
    if (!built_) Build();
    // A part still in a tree being built (no scene yet) keeps its fault until it is asked
    // from its scene, where its path names it.
    if (fault_.empty() || faultSaid_ || !node().scene()) return;
    // Keeps later requests from logging the same fault; Build clears the flag, so a Rebuild that
    // fails speaks again.
    faultSaid_ = true;
    Log::Error("ArtPart on \"" + node().PathName() + "\": " + fault_ + "; the part has no mesh");
}

void ArtPart::PrepareFromFields() {
    if (!built_) Build();
}

void ArtPart::CopyPrepared(const ArtPart& from) {
    // With an original that is not built there is nothing to take, and this part builds from its
    // own fields when first asked.
    if (!from.built_) return;
    built_ = true;
    mesh_ = from.mesh_;
    outline_ = from.outline_;
    min_ = from.min_;
    max_ = from.max_;
    frontTriangles_ = from.frontTriangles_;
    fault_ = from.fault_;
    faultSaid_ = false;  // the copy says it again, from where it is
}

void ArtPart::Awake() {
    Ready();
    HandOut();
}

std::shared_ptr<const Mesh> ArtPart::mesh() {
    Ready();
    return mesh_;
}

void ArtPart::Rebuild() {
    // Runs whatever `built_` says, since the fields may have changed. The order matters: the new
    // mesh must be in place before it is handed out and before the colliders refresh.
    Build();
    Ready();
    HandOut();
    for (MeshCollider* c : node().GetComponents<MeshCollider>()) c->RefreshMesh();
}

Vector2 ArtPart::outlineMin() {
    // Called for its side effect: it builds the part if needed, so that the value below is filled
    // in.
    mesh();
    return min_;
}

Vector2 ArtPart::outlineMax() {
    mesh();
    return max_;
}

// The reference is to the part's own list, whose contents change with the next Rebuild.
const std::vector<Vector2>& ArtPart::outline() {
    mesh();
    return outline_;
}

int ArtPart::frontTriangleCount() {
    mesh();
    return frontTriangles_;
}

std::vector<uint8_t> ArtPart::CoverageMask(int width, int height) {
    auto m = mesh();
    if (!m) return {};
    // Extrude gives every mesh a front range, which is why the lookup is used without a check.
    return RasterizeUvCoverage(*m, *m->FindRange(kFrontFaceRange), width, height);
}

}  // namespace shimmer
