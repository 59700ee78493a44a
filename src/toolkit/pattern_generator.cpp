#include "toolkit/pattern_generator.h"

#include <cmath>
#include <string>

#include "platform/physics/physics.h"
#include "platform/services/device.h"
#include "platform/services/log.h"
#include "toolkit/util.h"

namespace shimmer {

void PatternGenerator::Update() {
    if (!_CreatePattern || Device::isPlaying()) return;
    _CreatePattern = false;
    if (_NumberOfFloors == 0) _NumberOfFloors = 1;
    // The mesh and cup layouts are followed by the rectangle builder, as the
    // designers' scenes expect; the two triangles stand alone.
    if (_Pattern == Pattern::Mesh) CreatePatternFromMesh();
    if (_Pattern == Pattern::CupPattern) CreateCupPattern();
    if (_Pattern == Pattern::TriangleFill) {
        CreateTriangleFill();
        return;
    }
    if (_Pattern == Pattern::Triangle) {
        CreateTriangle();
        return;
    }
    CreatePattern();
}

bool PatternGenerator::Prepare() {
    if (!_ObjPrefab) return false;
    if (!_Parent) _Parent = node().CreateChild("Pattern");
    GetPrefabScale();
    return true;
}

namespace {
// The first collider on `n`'s active descendants, depth first. The template's own
// flags are read, not its activity in a scene: a template is never live.
const Collider* FirstActiveCollider(const SceneNode& n) {
    for (size_t i = 0; i < n.ChildCount(); ++i) {
        const SceneNode& child = *n.GetChild(i);
        if (!child.activeSelf()) continue;
        if (const auto* c = child.GetComponent<Collider>()) return c;
        if (const Collider* c = FirstActiveCollider(child)) return c;
    }
    return nullptr;
}
}  // namespace

void PatternGenerator::GetPrefabScale() {
    const SceneNode& prefab = *_ObjPrefab;
    const Collider* shape = prefab.GetComponent<Collider>();
    if (!shape) shape = FirstActiveCollider(prefab);
    if (!shape) {
        Log::Warning("No Collider on prefab!");
        return;
    }
    const Vector3 size = shape->bounds().size();
    _PrefabLength = size.z;
    _PrefabWidth = size.x;
    _PrefabHeight = size.y;
}

void PatternGenerator::CreatePatternFromMesh() {
    const Mesh* mesh = _MeshToGenerateFrom.Get();
    if (!mesh) {
        Log::Error("PatternGenerator on \"" + node().PathName() + "\": _MeshToGenerateFrom is not set");
        return;
    }
    Log::Info(std::to_string(mesh->vertexCount()));
}

int64_t PatternGenerator::CreatePattern() {
    if (!Prepare()) return layoutPositions_ = 0;
    int64_t positions = 0;
    if (_NumberOfFloors >= 1)
        for (int floor = 0; floor < _NumberOfFloors; ++floor)
            for (int row = 0; row < _RowSize; ++row) ++positions;  // a copy would go here
    return layoutPositions_ = positions;
}

int64_t PatternGenerator::CreateCupPattern() {
    if (!Prepare()) return layoutPositions_ = 0;
    int64_t positions = 0;
    // Rows that shrink by one each step: a base of n gives n + (n - 1) + ... + 1.
    for (int i = 0; i < _BaseCountForCup; ++i)
        for (int j = 0; j < _BaseCountForCup - i; ++j) ++positions;  // a copy would go here
    return layoutPositions_ = positions;
}

int64_t PatternGenerator::CreateTriangleFill() { return CreateCupPattern(); }

void PatternGenerator::CreateTriangle() {
    if (!Prepare()) {
        layoutPositions_ = 0;
        return;
    }
    // Where copies would stand on the outline; none is placed yet.
    layoutPositions_ = static_cast<int64_t>(TriangleOutline().size());
}

std::vector<Vector3> PatternGenerator::TriangleOutline() const {
    std::vector<Vector3> points;
    const float perSide = _CharCountPerSide;
    if (!(perSide > 0)) return points;
    if (!(perSide <= static_cast<float>(kMaxCount))) {
        Log::Error("PatternGenerator on \"" + node().PathName() + "\": _CharCountPerSide " + std::to_string(perSide) +
                   " is more than " + std::to_string(kMaxCount) + "; no outline is made");
        return points;
    }
    const Vector3 p = node().position();
    const float s = _TriangleSize;
    const Vector3 forward(0, 0, 1);
    constexpr float kSqrt3 = 1.7320508f;
    constexpr float kThirdTurn = 2.0943952f;
    // Rotate hands the turned z back in y and 0 in z. The corners read its z, so B and
    // C sit level with P: the triangle is isosceles, of base and height s.
    const Vector3 r1 = Util::Rotate(forward, kThirdTurn);
    const Vector3 r2 = Util::Rotate(forward, -kThirdTurn);
    const Vector2 a(p.x + forward.x * s, p.z + forward.z * s);
    const Vector2 b(p.x + r1.x * s / kSqrt3, p.z + r1.z * s / kSqrt3);
    const Vector2 c(p.x + r2.x * s / kSqrt3, p.z + r2.z * s / kSqrt3);
    const auto unit = [](Vector2 d) {
        const float length = glm::length(d);
        return length > 0.00001f ? d / length : Vector2(0.0f);
    };
    const Vector2 d1 = unit(b - a), d2 = unit(c - b), d3 = unit(a - c);
    const float step = glm::length(a - b) / perSide;
    const auto flat = [](Vector2 q) { return Vector3(q.x, 0, q.y); };
    for (int i = 0; static_cast<float>(i) < perSide; ++i) {
        const float along = step * static_cast<float>(i);
        points.push_back(flat(a + along * d1));
        points.push_back(flat(b + along * d2));
        points.push_back(flat(c + along * d3));
    }
    return points;
}

}  // namespace shimmer
