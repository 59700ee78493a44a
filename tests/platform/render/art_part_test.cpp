// Art parts: every shape builds a closed, outward-facing solid with the planar
// texture mapping; bad data is reported once; coverage masks; rebuilding; parts of a
// file built with the file and shared by its copies.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "platform/render/art_part.h"
#include "platform/core/asset_store.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/render/polygon.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

constexpr float kPi = 3.14159265f;

class ArtPartTest : public test::EngineTest {
protected:
    // A part whose fields are set by `setup` before it wakes, as a loaded template's are.
    template <class F>
    ArtPart* Make(F setup, bool collider = true) {
        SceneNode* n = engine().CreateNode("Part");
        n->SetActive(false);
        auto* part = n->AddComponent<ArtPart>();
        setup(*part);
        if (collider) n->AddComponent<MeshCollider>();
        n->SetActive(true);
        return part;
    }
};

// Every edge of a closed, consistently wound surface is used once in each direction.
void ExpectClosed(const Mesh& m, const std::string& what) {
    std::map<std::tuple<long, long, long>, int> weld;
    auto id = [&](uint32_t i) {
        const Vector3 p = m.positions[i] * 1e4f;
        auto key = std::make_tuple(std::lround(p.x), std::lround(p.y), std::lround(p.z));
        return weld.emplace(key, static_cast<int>(weld.size())).first->second;
    };
    std::map<std::pair<int, int>, int> edges;
    for (size_t t = 0; t < m.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) ++edges[{id(m.indices[t + k]), id(m.indices[t + (k + 1) % 3])}];
    int bad = 0;
    for (const auto& [e, count] : edges)
        if (count != 1 || edges.count({e.second, e.first}) == 0 || edges.at({e.second, e.first}) != 1) ++bad;
    EXPECT_EQ(bad, 0) << what << ": edges without exactly one opposite partner";
}

float Volume(const Mesh& m) {
    double v = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3)
        v += glm::dot(m.positions[m.indices[t]], glm::cross(m.positions[m.indices[t + 1]], m.positions[m.indices[t + 2]]));
    return static_cast<float>(v / 6);
}

TEST_F(ArtPartTest, EveryShapeBuildsAClosedSolidWithThePlanarMapping) {
    struct Case {
        const char* name;
        ArtShape shape;
        float radius, inner;
        int points, segments;
        float area;      // of the face, analytic or of its sampled polygon
        float areaTol;   // relative
        Vector2 halfSize;  // of the outline's box
    };
    const float heartArea = 180 * kPi * (1.2f / 16) * (1.2f / 16);  // the continuous curve
    const float petalArea = (0.5f / 0.7698f) * 1.5f * 32.0f / 15.0f;
    const Case cases[] = {
        {"circle", ArtShape::Circle, 1.5f, 0, 0, 32, 16 * 1.5f * 1.5f * std::sin(2 * kPi / 32), 1e-4f, {1.5f, 1.5f}},
        {"star", ArtShape::Star, 1.0f, 0.4f, 5, 0, 5 * 1.0f * 0.4f * std::sin(kPi / 5), 1e-4f, {0, 0}},
        {"heart", ArtShape::Heart, 1.2f, 0, 0, 64, heartArea, 0.01f, {1.2f, 0}},
        {"petal", ArtShape::Petal, 1.5f, 0.5f, 0, 64, petalArea, 0.01f, {0.5f, 1.5f}},
        {"ring", ArtShape::Ring, 2.0f, 1.0f, 0, 40, 20 * std::sin(2 * kPi / 40) * (4.0f - 1.0f), 1e-4f, {2, 2}},
        // The default sweep of 180 degrees: an arch standing on the x axis.
        {"arc", ArtShape::Arc, 2.0f, 1.0f, 0, 40, 20 * std::sin(kPi / 40) * (4.0f - 1.0f), 1e-4f, {2, 1}},
        {"outline", ArtShape::Outline, 0, 0, 0, 0, 5 * 4 - 2 * 3, 1e-5f, {2.5f, 2}},
    };
    for (const Case& c : cases) {
        ArtPart* part = Make([&](ArtPart& p) {
            p._Shape = c.shape;
            p._Radius = c.radius;
            p._InnerRadius = c.inner;
            if (c.points) p._Points = c.points;
            if (c.segments) p._Segments = c.segments;
            p._Depth = 0.3f;
            // A comb: concave, with deep notches.
            p._Outline = {{0, 0}, {1, 0}, {1, 3}, {2, 3}, {2, 0}, {3, 0}, {3, 3}, {4, 3}, {4, 0}, {5, 0}, {5, 4}, {0, 4}};
        });
        auto mesh = part->mesh();
        ASSERT_NE(mesh, nullptr) << c.name;
        std::string error;
        EXPECT_TRUE(mesh->Validate(error)) << c.name << ": " << error;
        ExpectClosed(*mesh, c.name);
        EXPECT_NEAR(Volume(*mesh), c.area * 0.3f, c.area * 0.3f * c.areaTol) << c.name << ": outward-facing, of the right size";

        const Bounds& b = mesh->bounds;
        EXPECT_NEAR(b.min().z, -0.15f, 1e-6) << c.name << ": the front face at -depth / 2";
        EXPECT_NEAR(b.max().z, 0.15f, 1e-6);
        if (c.halfSize.x > 0) {
            EXPECT_NEAR(b.extents.x, c.halfSize.x, 0.01f) << c.name;
        }
        if (c.halfSize.y > 0) {
            EXPECT_NEAR(b.extents.y, c.halfSize.y, 0.01f) << c.name;
        }
        if (c.shape == ArtShape::Star) {
            EXPECT_NEAR(b.max().y, 1.0f, 1e-5) << "a tip points up";
        }
        if (c.shape == ArtShape::Arc) {
            EXPECT_NEAR(b.min().y, 0.0f, 1e-5) << "the sweep is centred on +y";
        }

        // The ranges split the triangles; the front ones face -z.
        const TriangleRange* front = mesh->FindRange(kFrontFaceRange);
        const TriangleRange* back = mesh->FindRange(kBackFaceRange);
        const TriangleRange* sides = mesh->FindRange(kSideWallsRange);
        ASSERT_TRUE(front && back && sides);
        EXPECT_EQ(front->count, part->frontTriangleCount());
        EXPECT_EQ(front->count + back->count + sides->count, mesh->triangleCount());
        for (int t = front->first; t < front->first + front->count; ++t) {
            const size_t i = static_cast<size_t>(t) * 3;
            const Vector3 n = glm::cross(mesh->positions[mesh->indices[i + 1]] - mesh->positions[mesh->indices[i]],
                                         mesh->positions[mesh->indices[i + 2]] - mesh->positions[mesh->indices[i]]);
            EXPECT_LT(n.z, 0) << c.name << " front triangle " << t;
            EXPECT_EQ(mesh->normals[mesh->indices[i]], Vector3(0, 0, -1));
        }
        // One planar mapping over the outline's box, on every vertex.
        const Vector2 lo = part->outlineMin(), hi = part->outlineMax();
        for (size_t i = 0; i < mesh->positions.size(); ++i) {
            const Vector3& p = mesh->positions[i];
            EXPECT_NEAR(mesh->uvs[i].x, (p.x - lo.x) / (hi.x - lo.x), 1e-5);
            EXPECT_NEAR(mesh->uvs[i].y, (p.y - lo.y) / (hi.y - lo.y), 1e-5);
        }
        EXPECT_TRUE(part->GetComponent<MeshCollider>()->inWorld()) << c.name;
    }
}

TEST_F(ArtPartTest, BadDataLogsOneErrorNamingTheFieldAndBuildsNothing) {
    struct Case {
        const char* field;
        void (*setup)(ArtPart&);
    };
    const Case cases[] = {
        {"_Depth", [](ArtPart& p) { p._Depth = 0; }},
        {"_Outline", [](ArtPart& p) {
             p._Shape = ArtShape::Outline;
             p._Outline = {{0, 0}, {1, 1}};
         }},
        {"_Outline", [](ArtPart& p) {
             p._Shape = ArtShape::Outline;
             p._Outline = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};  // crosses itself
         }},
        {"_InnerRadius", [](ArtPart& p) {
             p._Shape = ArtShape::Ring;
             p._InnerRadius = 1.0f;  // as wide as the ring
         }},
        {"_Segments", [](ArtPart& p) { p._Segments = 2; }},
        {"_Angle", [](ArtPart& p) {
             p._Shape = ArtShape::Arc;
             p._Angle = 360;  // its ends would meet
         }},
        {"_InnerRadius", [](ArtPart& p) {
             p._Shape = ArtShape::Arc;
             p._InnerRadius = 1.5f;  // wider than the band's outside
         }},
        {"_Points", [](ArtPart& p) {
             p._Shape = ArtShape::Star;
             p._Points = 1;
         }},
        {"_Radius", [](ArtPart& p) {
             p._Shape = ArtShape::Heart;
             p._Radius = -1;
         }},
    };
    for (const Case& c : cases) {
        log.Clear();
        ArtPart* part = Make(c.setup);
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << c.field;
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.field)) << c.field;
        EXPECT_TRUE(log.Contains(LogLevel::Error, "\"Part\"")) << "names the node";
        EXPECT_EQ(part->mesh(), nullptr);
        EXPECT_FALSE(part->GetComponent<MeshCollider>()->inWorld());
        EXPECT_TRUE(part->CoverageMask(16, 16).empty());
        Frames(1);
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << c.field << ": said once";
        engine().DestroyImmediate(part->node());
    }
}

TEST_F(ArtPartTest, CoverageMaskHoldsTheFrontFaceTexels) {
    ArtPart* disc = Make([](ArtPart& p) { p._Radius = 1; }, false);
    const std::vector<uint8_t> mask = disc->CoverageMask(64, 64);
    ASSERT_EQ(mask.size(), 64u * 64u);
    int covered = 0;
    for (uint8_t m : mask) covered += m;
    const float expected = 24 * std::sin(2 * kPi / 48) / 4 * 64 * 64;  // the 48-gon's share of its box
    EXPECT_NEAR(covered, expected, expected * 0.01f);
    EXPECT_EQ(mask[0], 0) << "the corners of the box lie outside the disc";
    EXPECT_EQ(mask[32 * 64 + 32], 1);

    ArtPart* ring = Make([](ArtPart& p) {
        p._Shape = ArtShape::Ring;
        p._Radius = 1;
        p._InnerRadius = 0.5f;
    }, false);
    const std::vector<uint8_t> r = ring->CoverageMask(32, 32);
    EXPECT_EQ(r[16 * 32 + 16], 0) << "the hole";
    EXPECT_EQ(r[16 * 32 + 2], 1) << "the band, left of the hole";
    // A texture coordinate falls in texel (floor(u * w), floor(v * h)), row 0 at v = 0.
    ArtPart* tri = Make([](ArtPart& p) {
        p._Shape = ArtShape::Outline;
        p._Outline = {{0, 0}, {1, 0}, {0, 1}};  // covers the lower-left half of its box
    }, false);
    const std::vector<uint8_t> t = tri->CoverageMask(4, 4);
    // Texel centres sit at 0.125, 0.375, 0.625, 0.875; one of each row lies on the
    // diagonal u + v = 1 itself and counts.
    EXPECT_EQ(t, (std::vector<uint8_t>{1, 1, 1, 1,  // row 0, v = 0.125
                                       1, 1, 1, 0,  //
                                       1, 1, 0, 0,  //
                                       1, 0, 0, 0}));  // row 3, v = 0.875
}

TEST_F(ArtPartTest, RebuildUpdatesTheMeshFilterAndTheCollider) {
    SceneNode* n = engine().CreateNode("Part");
    n->SetActive(false);
    auto* part = n->AddComponent<ArtPart>();
    n->AddComponent<MeshFilter>();
    n->AddComponent<MeshRenderer>();
    n->AddComponent<MeshCollider>();
    part->_Color = Color(1, 0, 0, 1);
    n->SetActive(true);
    EXPECT_EQ(n->GetComponent<MeshFilter>()->mesh(), part->mesh());
    EXPECT_EQ(n->GetComponent<MeshRenderer>()->color, Color(1, 0, 0, 1));
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast(Ray{{1.5f, 0, -5}, {0, 0, 1}}, Physics::kInfinity, LayerMask::All(), hit));

    part->_Radius = 2;
    part->_Color = Color(0, 0, 1, 1);
    part->Rebuild();
    EXPECT_EQ(n->GetComponent<MeshFilter>()->mesh(), part->mesh());
    EXPECT_EQ(n->GetComponent<MeshRenderer>()->color, Color(0, 0, 1, 1));
    ASSERT_TRUE(Physics::Raycast(Ray{{1.5f, 0, -5}, {0, 0, 1}}, Physics::kInfinity, LayerMask::All(), hit));
    EXPECT_NEAR(hit.textureCoord.x, (1.5f + 2) / 4, 1e-4);
}

// A part loaded from a file is built with the file (where a background load builds it), so
// it wakes with nothing left to build, and its copies share its mesh. A part with bad data
// says so once per copy that wakes, by its path in the scene, never by the build's.
TEST_F(ArtPartTest, PartsOfAFileAreBuiltWithItAndCopiesShareTheMesh) {
    test::TempDir assets;
    assets.Write("templates/piece.json", R"({"format": "shimmer/1", "nodes": [{"name": "Piece", "children": [
        {"name": "Good", "components": [{"type": "ArtPart", "_Radius": 2}, {"type": "MeshFilter"}]},
        {"name": "Bad", "components": [{"type": "ArtPart", "_Depth": 0}]}]}]})");
    assets.Write("scenes/S.json", R"({"format": "shimmer/1", "nodes": [
        {"name": "Placed", "template": "templates/piece.json"}]})");
    EngineDesc desc;
    desc.assetsDir = assets.path();
    Remake(desc);
    SceneNode* tpl = engine().assets().TryTemplate("templates/piece.json");
    ASSERT_TRUE(tpl);
    auto* original = tpl->Find("Good")->GetComponent<ArtPart>();
    EXPECT_TRUE(original->isBuilt()) << "built with its template, before anything asks";
    EXPECT_TRUE(tpl->Find("Bad")->GetComponent<ArtPart>()->isBuilt());
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << "a template's part that nobody asks for says nothing";

    ASSERT_TRUE(engine().LoadSceneNow("S"));
    SceneNode* placed = engine().activeScene().Find("Placed");
    ASSERT_TRUE(placed);
    auto* good = placed->Find("Good")->GetComponent<ArtPart>();
    const std::shared_ptr<const Mesh> mesh = original->mesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(good->mesh(), mesh) << "a placed copy shares its template's mesh";
    EXPECT_EQ(placed->Find("Good")->GetComponent<MeshFilter>()->mesh(), mesh);
    EXPECT_EQ(good->outline(), original->outline());
    ASSERT_EQ(log.Count(LogLevel::Error), 1) << "the placed bad part, on waking";
    EXPECT_TRUE(log.Contains(LogLevel::Error, "\"Placed/Bad\": _Depth")) << log.lines()[0].text;

    SceneNode* copy = engine().Instantiate(*tpl, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Find("Good")->GetComponent<ArtPart>()->mesh(), mesh) << "so does a copy made in play";
    EXPECT_EQ(log.Count(LogLevel::Error), 2) << "the copy's bad part wakes and says it too";
    EXPECT_TRUE(log.Contains(LogLevel::Error, "\"" + copy->name() + "/Bad\""));

    // Rebuilding a copy makes a mesh of its own; the one it shared stays as it was.
    const int vertices = mesh->vertexCount();
    good->_Segments = 8;
    good->Rebuild();
    EXPECT_NE(good->mesh(), mesh);
    EXPECT_EQ(original->mesh(), mesh);
    EXPECT_EQ(mesh->vertexCount(), vertices);
    EXPECT_LT(good->mesh()->vertexCount(), vertices);
}

}  // namespace
}  // namespace shimmer
