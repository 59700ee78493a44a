// A layout tool for level designers: ticking `_CreatePattern` while the scene is
// edited prepares a layout of copies of `_ObjPrefab` (a rectangle of rows and
// floors, a cup, a triangle outline, a filled triangle, or one taken from a
// mesh). It makes the container node, measures the template by its collision
// shape and counts through the layout's positions; it places no copies yet.
// It never acts while the game plays: a request made in play stays set.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/scene_node.h"
#include "platform/render/mesh.h"

namespace shimmer {

enum class Pattern : int32_t { Rectangle = 0, Mesh = 1, Triangle = 2, CupPattern = 3, TriangleFill = 4 };

template <>
struct EnumNames<Pattern> {
    static constexpr std::pair<Pattern, const char*> entries[] = {
        {Pattern::Rectangle, "Rectangle"},   {Pattern::Mesh, "Mesh"},
        {Pattern::Triangle, "Triangle"},     {Pattern::CupPattern, "CupPattern"},
        {Pattern::TriangleFill, "TriangleFill"},
    };
};

class PatternGenerator : public Component {
public:
    static constexpr const char* kTypeName = "PatternGenerator";
    static constexpr bool kRunInEditMode = true;

    bool _CreatePattern = false;  // the request; cleared when acted on
    Pattern _Pattern = Pattern::Rectangle;
    Asset<Mesh> _MeshToGenerateFrom;  // its vertex count is logged for Mesh
    bool _RandomizeRotation = false;  // not used yet
    Ref<SceneNode> _Parent;           // container of the copies; made when absent
    Ref<SceneNode> _ObjPrefab;        // the template; without it nothing is built
    Color _Color{0, 0, 0, 0};         // not used yet
    int _ColoumnSize = 0;             // not used yet
    int _RowSize = 0;                 // rows per floor of the rectangle
    int _BaseCountForCup = 0;         // bottom row of the cup and the filled triangle
    float _TriangleSize = 1;          // base and height of the triangle outline
    int _NumberOfFloors = 1;          // floors of the rectangle; 0 is raised to 1 on each request
    float _ColoumGap = 0;             // not used yet
    float _RowGap = 0;                // not used yet
    float _FloorGap = 0;              // not used yet
    float _CharCountPerSide = 4;      // points per side of the triangle outline
    float _ScaleFactor = 100;         // not used yet
    // Measured from the template's collision shape (its world box): z, x and y extents.
    float _PrefabLength = 0;
    float _PrefabWidth = 0;
    float _PrefabHeight = 0;

    void Update() override;

    // Builds the triangle outline (see TriangleOutline) for the template.
    void CreateTriangle();

    // The points of the triangle outline around the generator's world position, in
    // the horizontal plane at height 0: from the corner ahead (+z) each side in turn,
    // `_CharCountPerSide` points a side, round up. The corners make an isosceles
    // triangle of base and height `_TriangleSize`.
    std::vector<Vector3> TriangleOutline() const;

    // Layout positions the last builder run went through (what placement would fill).
    int64_t layoutPositions() const { return layoutPositions_; }

    template <class V>
    static void Fields(V& v) {
        v("_CreatePattern", &PatternGenerator::_CreatePattern);
        v("_Pattern", &PatternGenerator::_Pattern);
        v("_MeshToGenerateFrom", &PatternGenerator::_MeshToGenerateFrom);
        v("_RandomizeRotation", &PatternGenerator::_RandomizeRotation);
        v("_Parent", &PatternGenerator::_Parent);
        v("_ObjPrefab", &PatternGenerator::_ObjPrefab);
        v("_Color", &PatternGenerator::_Color);
        v("_ColoumnSize", &PatternGenerator::_ColoumnSize, Limit{0, kMaxCount});
        v("_RowSize", &PatternGenerator::_RowSize, Limit{0, kMaxCount});
        v("_BaseCountForCup", &PatternGenerator::_BaseCountForCup, Limit{0, kMaxCount});
        v("_TriangleSize", &PatternGenerator::_TriangleSize);
        v("_NumberOfFloors", &PatternGenerator::_NumberOfFloors, Limit{0, kMaxCount});
        v("_ColoumGap", &PatternGenerator::_ColoumGap);
        v("_RowGap", &PatternGenerator::_RowGap);
        v("_FloorGap", &PatternGenerator::_FloorGap);
        v("_CharCountPerSide", &PatternGenerator::_CharCountPerSide, Limit{0, kMaxCount});
        v("_ScaleFactor", &PatternGenerator::_ScaleFactor);
        v("_PrefabLength", &PatternGenerator::_PrefabLength);
        v("_PrefabWidth", &PatternGenerator::_PrefabWidth);
        v("_PrefabHeight", &PatternGenerator::_PrefabHeight);
        v.Method("CreateTriangle", &PatternGenerator::CreateTriangle);
    }

    // The bound of every count a file may give: rows, floors, the cup's base, points per side.
    static constexpr int kMaxCount = 1000;

private:
    int64_t CreatePattern();
    void CreatePatternFromMesh();
    int64_t CreateCupPattern();
    int64_t CreateTriangleFill();
    // The preparation every builder but the mesh one starts with: false without a
    // template; otherwise the container exists and the template is measured.
    bool Prepare();
    void GetPrefabScale();

    std::vector<SceneNode*> _CreatedObjs;  // not used yet
    int64_t layoutPositions_ = 0;
};

}  // namespace shimmer
