// Paintable textures: covered texels, discs, incremental coverage, the world to
// uv radius, PNG saves and the safety of save names.
#include <gtest/gtest.h>


#include <cctype>
#include <fstream>
#include <map>
#include <set>

#include "platform/core/asset_store.h"
#include "platform/render/art_part.h"
#include "platform/render/mesh.h"
#include "platform/render/paint.h"
#include "platform/physics/physics.h"
#include "platform/services/random.h"
#include "support/engine_fixture.h"
#include "support/hostile_png.h"

namespace shimmer {
namespace {

// A flat rectangle w x h around the origin facing the camera (-z), with a
// planar mapping over its bounds. The front range holds only the lower-left
// triangle of the rectangle; the back range holds the whole rectangle again.
std::shared_ptr<Mesh> HalfFrontRectangle(float w, float h) {
    // Corners run lower-left, lower-right, upper-right, upper-left, and the uvs follow the same
    // order, so u grows with x and v with y.
    auto m = std::make_shared<Mesh>();
    m->positions = {{-w / 2, -h / 2, 0}, {w / 2, -h / 2, 0}, {w / 2, h / 2, 0}, {-w / 2, h / 2, 0}};
    m->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Winding decides the facing: 0, 3, 1 gives a normal along -z, towards the camera, while the
    // back triangles run the other way round and face +z.
    m->indices = {0, 3, 1, /* back: */ 0, 1, 2, 0, 2, 3};
    // Each range is a first triangle and a triangle count, not index offsets: the back range
    // starts at triangle 1, which is index 3 in the list.
    m->ranges = {{kFrontFaceRange, 0, 1}, {kBackFaceRange, 1, 2}};
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

// The whole rectangle as front face and no back range. Only the triangles and ranges are replaced.
// The corners stay, so the bounds and the planar mapping still hold, and both new triangles wind
// towards -z.
std::shared_ptr<Mesh> FullRectangle(float w, float h) {
    auto m = HalfFrontRectangle(w, h);
    m->indices = {0, 3, 2, 0, 2, 1};
    m->ranges = {{kFrontFaceRange, 0, 2}};
    return m;
}

class PaintTest : public test::EngineTest {
protected:
    // Builds a paintable part on a node of the fixture's engine. The node is off while its
    // components are added, so the mesh and the resolution are already in place when it is
    // switched on.
    Paintable* MakePart(std::shared_ptr<Mesh> mesh, int resolution, const std::string& name = "Part") {
        SceneNode* n = engine().CreateNode(name);
        n->SetActive(false);
        n->AddComponent<MeshFilter>()->SetMesh(std::move(mesh));
        Paintable* p = n->AddComponent<Paintable>();
        p->_Resolution = resolution;
        n->SetActive(true);
        return p;
    }
    // Counts painted covered texels the slow way, by asking about each texel in turn. It uses none
    // of the part's running counts, so it can serve as an independent check on them.
    static int Recount(const Paintable& p) {
        int n = 0;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) n += p.IsCovered(x, y) && p.IsPainted(x, y);
        return n;
    }
};

TEST_F(PaintTest, CoverageCountsFrontTexelsAndKeepsUpWithPainting) {
    Paintable* p = MakePart(HalfFrontRectangle(2, 2), 64);
    ASSERT_TRUE(p->EnsureReady());
    // Row y of the triangle holds 64 - y texels, so the sum is 64 + 63 + ... + 1 = 2080. Leaving
    // out the diagonal would give 2016.
    EXPECT_EQ(p->coveredCount(), 64 * 65 / 2) << "the lower-left triangle, diagonal included";
    EXPECT_TRUE(p->IsCovered(0, 0));
    EXPECT_FALSE(p->IsCovered(63, 63)) << "the back face does not count";
    EXPECT_EQ(p->coverage(), 0.0f);

    // Random discs, some half off the texture; the running count always equals a full recount.
    float last = 0;
    for (int i = 0; i < 200; ++i) {
        const Vector2 uv(Random::Range(-0.1f, 1.1f), Random::Range(-0.1f, 1.1f));
        // The radius is in uv units: 0.08 is about 5 texels of the 64, and values near 0 try discs
        // smaller than a texel.
        const float r = Random::Range(0.0f, 0.08f);
        const int before = p->paintedCoveredCount();
        // PaintDisc returns how many covered texels this disc painted for the first time. Texels
        // outside the triangle or already painted add nothing to it.
        const int gained = p->PaintDisc(uv, Vector2(r, r), Color(1, 0, 0, 1));
        ASSERT_EQ(p->paintedCoveredCount(), before + gained);
        ASSERT_EQ(p->paintedCoveredCount(), Recount(*p)) << "disc " << i;
        ASSERT_GE(p->coverage(), last);
        last = p->coverage();
    }
    // What this first disc gains depends on the random discs before it, so its result is ignored.
    // It only makes sure that the same disc below finds its texels painted.
    p->PaintDisc({0.2f, 0.2f}, {0.05f, 0.05f}, Color(0, 1, 0, 1));
    EXPECT_EQ(p->PaintDisc({0.2f, 0.2f}, {0.05f, 0.05f}, Color(0, 1, 0, 1)), 0)
        << "repainting painted texels gains nothing";
    // The corners lie about 0.71 from the middle in uv, so a radius of 1 reaches every texel.
    p->PaintDisc({0.5f, 0.5f}, {1, 1}, Color(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(p->coverage(), 1.0f);
    // Pixels are four bytes each in rows of 64, so this is texel (5, 10), at byte 4 * 645 = 2580.
    // It lies inside the covered triangle, as 5 + 10 is below 64.
    const uint8_t* px = &p->pixels()[4 * (64 * 10 + 5)];
    EXPECT_EQ((std::vector<uint8_t>(px, px + 4)), (std::vector<uint8_t>{0, 0, 255, 255}));
    p->ClearPaint();
    EXPECT_EQ(p->paintedCoveredCount(), 0);
    // Byte 3 is the alpha of texel (0, 0), so clearing resets the texture as well as the count.
    EXPECT_EQ(p->pixels()[3], 0);
    // A part rebuilt with another shape gets a covered set of the new shape.
    p->PaintDisc({0.5f, 0.5f}, {1, 1}, Color::White());
    p->node().GetComponent<MeshFilter>()->SetMesh(FullRectangle(2, 2));
    // The new mesh is picked up here. The resolution stays at 64, so the count must go from 2080
    // to 4096, and the full paint put on just before must not be carried over.
    ASSERT_TRUE(p->EnsureReady());
    EXPECT_EQ(p->coveredCount(), 64 * 64);
    EXPECT_EQ(p->paintedCoveredCount(), 0);
}

// A part loaded from a file has its covered set and its collision mesh made with the
// file (where a background load builds it); its copies share them. Each copy still
// paints, counts and is hit on its own: nothing painted on one shows on another.
TEST_F(PaintTest, CopiesOfAPreparedPartShareItsCoverageAndPaintApart) {
    test::TempDir assets;
    // The base colour has alpha 0, which lets the test tell an unpainted texel by its alpha byte
    // further down.
    assets.Write("templates/piece.json", R"({"format": "shimmer/1", "nodes": [{"name": "Piece", "layer": 8,
        "components": [{"type": "ArtPart", "_Radius": 1}, {"type": "MeshFilter"}, {"type": "MeshCollider"},
                       {"type": "Paintable", "_Resolution": 32, "_BaseColor": [0, 0, 0, 0]}]}]})");
    assets.Write("scenes/S.json", R"({"format": "shimmer/1", "nodes": [
        {"name": "Placed", "template": "templates/piece.json"}]})");
    EngineDesc desc;
    desc.assetsDir = assets.path();
    // The files have to be on disk and their folder in the description before the engine is made
    // again, since the scene and the template are looked up there.
    Remake(desc);
    ASSERT_TRUE(engine().LoadSceneNow("S"));
    SceneNode* tpl = engine().assets().TryTemplate("templates/piece.json");
    ASSERT_TRUE(tpl);
    EXPECT_TRUE(tpl->GetComponent<Paintable>()->isPrepared()) << "made with the template, before anything asks";
    EXPECT_TRUE(tpl->GetComponent<MeshCollider>()->isPrepared());
    SceneNode* placed = engine().activeScene().Find("Placed");
    SceneNode* made = engine().Instantiate(*tpl, nullptr);
    ASSERT_TRUE(placed && made);
    // The copies must stand apart for the raycasts at the end: overlapping at one spot, either
    // could be reported as the hit.
    made->SetPosition({5, 0, 0});
    // The same covered set as a part that works its own out from the same mesh.
    Paintable* fresh = MakePart(std::const_pointer_cast<Mesh>(placed->GetComponent<ArtPart>()->mesh()), 32, "Fresh");
    ASSERT_TRUE(fresh->EnsureReady());
    Paintable* a = placed->GetComponent<Paintable>();
    Paintable* b = made->GetComponent<Paintable>();
    // Counts alone could agree by chance for two different shapes, so the covered sets are
    // compared texel by texel as well.
    for (Paintable* p : {a, b}) {
        ASSERT_TRUE(p->EnsureReady());
        ASSERT_EQ(p->width(), 32);
        EXPECT_EQ(p->coveredCount(), fresh->coveredCount());
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) ASSERT_EQ(p->IsCovered(x, y), fresh->IsCovered(x, y)) << x << ", " << y;
    }

    EXPECT_GT(a->PaintDisc({0.5f, 0.5f}, {0.3f, 0.3f}, Color::White()), 0);
    EXPECT_GT(a->coverage(), 0.0f);
    EXPECT_EQ(b->coverage(), 0.0f) << "the other copy is not painted";
    // Texel (16, 16) is at the middle of the 32 x 32 texture, inside the disc just painted on the
    // other copy. Shared paint would show up here first.
    EXPECT_FALSE(b->IsPainted(16, 16));
    EXPECT_EQ(b->pixels()[4 * (32 * 16 + 16) + 3], 0);
    // A copy made after the painting shows whether the paint reached the template: if it had, the
    // new copy would start out painted.
    SceneNode* again = engine().Instantiate(*tpl, nullptr);
    ASSERT_TRUE(again && again->GetComponent<Paintable>()->EnsureReady());
    // Moved aside so that it does not cover the placed copy when the rays are cast.
    again->SetPosition({-5, 0, 0});
    EXPECT_EQ(again->GetComponent<Paintable>()->paintedCoveredCount(), 0) << "nor is the template";

    // Both copies are hit where each is, through the one collision mesh.
    for (const SceneNode* n : {placed, made}) {
        RaycastHit hit;
        // The ray starts 5 units in front of the copy and runs 10 along +z, so it passes right
        // through the place where the copy stands. The layer is the one the template gives its
        // node.
        ASSERT_TRUE(Physics::Raycast(Ray{n->position() + Vector3(0.2f, 0.3f, -5), Vector3(0, 0, 1)}, 10,
                                     LayerMask::Of({8}), hit))
            << n->name();
        EXPECT_EQ(hit.node(), n);
    }
}

TEST_F(PaintTest, WorldRadiusIsConvertedThroughTheTextureMapping) {
    // 4 x 2 local units scaled by 2: the texture spans 8 x 4 world units.
    Paintable* p = MakePart(FullRectangle(4, 2), 256);
    p->node().SetLocalScale(Vector3(2, 2, 1));
    // Each axis is converted on its own, so a round disc in the world becomes an ellipse in uv: 1
    // / 8 = 0.125 across and 1 / 4 = 0.25 up.
    const Vector2 r = p->UvRadius(1.0f);
    EXPECT_NEAR(r.x, 1.0f / 8, 1e-6f);
    EXPECT_NEAR(r.y, 1.0f / 4, 1e-6f);
    // A disc of radius 1 covers pi / 32 of the texture.
    const int gained = p->PaintWorldDisc({0.5f, 0.5f}, 1.0f, Color::White());
    // In texels the half axes are 32 and 64, so the area is pi * 32 * 64, about 6434 of 65536, or
    // 0.098. The tolerance allows about 131 texels of error along the edge.
    EXPECT_NEAR(gained / 65536.0, 3.14159265 / 32, 0.002);
}

TEST_F(PaintTest, SaveAndLoadRestoreTexelsAndCoverage) {
    Paintable* p = MakePart(HalfFrontRectangle(2, 2), 32);
    // The two adjacent literals are joined into one string, so this is the same name as the
    // "FlowerPetal 1" used for loading below.
    p->SetSaveName("Flower" "Petal 1");
    p->PaintDisc({0.25f, 0.25f}, {0.2f, 0.2f}, Color(1, 0.5f, 0, 1));
    const std::vector<uint8_t> painted = p->pixels();
    const int count = p->paintedCoveredCount();
    ASSERT_TRUE(p->Save());
    EXPECT_EQ(p->SavePath().parent_path(), saveDir() / "paint");
    EXPECT_TRUE(std::filesystem::exists(p->SavePath()));

    Paintable* q = MakePart(HalfFrontRectangle(2, 2), 32, "Copy");
    q->SetSaveName("FlowerPetal 1");
    ASSERT_TRUE(q->Load());
    // PNG is lossless and the colours are already bytes before saving, so the comparison can be
    // exact.
    EXPECT_EQ(q->pixels(), painted);
    EXPECT_EQ(q->paintedCoveredCount(), count);
    // The disc is centred on texel 8 with a radius of 6.4 texels, so (8, 8) is painted while the
    // far corner of its column range, (0, 31), is not.
    EXPECT_EQ(q->IsPainted(8, 8), true);
    EXPECT_EQ(q->IsPainted(0, 31), false);

    // No save yet: quietly false. A file of another size or not a PNG: a warning, texture kept.
    log.Clear();
    q->SetSaveName("Nothing saved");
    EXPECT_FALSE(q->Load());
    EXPECT_EQ(log.lines().size(), 0u);
    Paintable* big = MakePart(HalfFrontRectangle(2, 2), 64, "Big");
    // This name leads to the 32 x 32 file saved above, which does not fit a part of 64.
    big->SetSaveName("FlowerPetal 1");
    EXPECT_FALSE(big->Load());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "is 32x32, not 64x64"));
    // The name of q is still "Nothing saved", so this creates a new file and leaves the good save
    // alone. The folder exists because p has already saved into it.
    std::ofstream(q->SavePath(), std::ios::binary) << "not a png";
    EXPECT_FALSE(q->Load());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "not a readable PNG"));
    EXPECT_EQ(q->pixels(), painted);
}

TEST_F(PaintTest, HostileSaveNamesCannotLeaveTheSaveFolder) {
    // Some names differ only in one character, such as "a/b", "a\b" and "a_b": plain replacement
    // by an underscore would give them one file. The explicit length 8 keeps the nul byte inside
    // its string, which would otherwise end there.
    const std::string hostile[] = {
        "../../../../tmp/shimmer-escape",
        "/tmp/shimmer-escape",
        "..",
        ".",
        "",
        "a/b",
        "a\\b",
        "a_b",
        "C:\\Windows\\x",
        std::string("nul\0byte", 8),
        "~/.bashrc",
        "name.png",
        std::string(300, 'x'),
        "\xc3\xbcnicode \xe2\x98\x85",
        "line\nbreak",
    };
    // Accepts 1 to 64 letters, digits, hyphens and underscores. Dots and separators are refused,
    // so a name that passes can be neither a path nor "..".
    auto safe = [](const std::string& f) {
        if (f.empty() || f.size() > 64) return false;
        // The cast matters for the non-ASCII name: where char is signed its bytes are negative,
        // and isalnum is undefined for those.
        for (char c : f)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
        return true;
    };
    std::set<std::string> files;
    Paintable* p = MakePart(HalfFrontRectangle(2, 2), 8);
    for (const std::string& name : hostile) {
        const std::string file = SafeSaveFileName(name);
        EXPECT_TRUE(safe(file)) << "\"" << name << "\" gave \"" << file << "\"";
        files.insert(file);
        p->SetSaveName(name);
        EXPECT_EQ(p->SavePath().parent_path(), saveDir() / "paint") << name;
        // Save comes first in the condition, so it is tried for the empty name too. That is the
        // one name for which it may return false.
        EXPECT_TRUE(p->Save() || name.empty()) << name;
    }
    EXPECT_EQ(files.size(), std::size(hostile)) << "different names never share a file";
    // Everything written sits directly in the paint folder.
    for (const auto& e : std::filesystem::recursive_directory_iterator(saveDir())) {
        // The paint folder itself and files with another extension are skipped, so the check
        // applies to the saved pictures.
        if (e.path().filename() == "paint" || e.path().extension() != ".png") continue;
        EXPECT_EQ(e.path().parent_path(), saveDir() / "paint") << e.path();
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/shimmer-escape.png"));
    EXPECT_EQ(SafeSaveFileName("Level3_Part-1"), "Level3_Part-1") << "a clean name is kept as it is";
    EXPECT_TRUE(log.Contains(LogLevel::Error, "_SaveName is empty"));
}

TEST_F(PaintTest, HostileSaveFilesAreRefusedBeforeDecoding) {
    Paintable* p = MakePart(HalfFrontRectangle(2, 2), 32);
    p->SetSaveName("Hostile");
    p->PaintDisc({0.25f, 0.25f}, {0.2f, 0.2f}, Color(1, 0.5f, 0, 1));
    const std::vector<uint8_t> painted = p->pixels();
    // Nothing has been saved under this name, so the folder must be made before files can be
    // planted in it.
    std::filesystem::create_directories(p->SavePath().parent_path());
    const auto file = p->SavePath();
    // The expected messages tell which check refused the file. Order matters for some kinds: a
    // 16384 x 16384 picture would take 1 GiB at four bytes a texel, /dev/zero has no end, and
    // opening a fifo for reading normally waits for a writer.
    const std::map<test::HostilePng, const char*> says = {
        {test::HostilePng::OtherFormat, "not a PNG file"},
        {test::HostilePng::HugePicture, "is 16384x16384, not 32x32"},
        {test::HostilePng::ChunkPastTheEnd, test::kChunkPastTheEndMessage},
        {test::HostilePng::LinkToDevZero, "a symbolic link"},
        {test::HostilePng::Fifo, "not a regular file"},
        {test::HostilePng::TooLarge, "too large"},
    };
    for (const test::HostilePngFile& c : test::HostilePngFiles(32)) {
        SCOPED_TRACE(c.name);
        // Removing a symbolic link removes the link, not its target, so each kind starts from a
        // free path.
        std::filesystem::remove(file);
        c.plant(file);
        log.Clear();
        EXPECT_FALSE(p->Load());
        // The log is cleared for each file, so this means one warning per refused load, not one in
        // total.
        EXPECT_EQ(log.Count(LogLevel::Warning), 1);
        // The lookup throws for a kind that is not in the map, so a new kind of file needs an
        // entry there too.
        EXPECT_TRUE(log.Contains(LogLevel::Warning, says.at(c.kind))) << (log.lines().empty() ? "" : log.lines()[0].text);
        EXPECT_EQ(p->pixels(), painted) << "the texture is left as it is";
    }
}

TEST_F(PaintTest, ASaveNeverWritesThroughALinkAtItsTemporaryName) {
    Paintable* p = MakePart(HalfFrontRectangle(2, 2), 32);
    p->SetSaveName("Linked");
    test::TempDir outside;
    outside.Write("victim.txt", "keep me");
    std::filesystem::create_directories(p->SavePath().parent_path());
    // The link sits at the save path plus ".tmp". Opening that name for writing in the ordinary
    // way would follow the link and overwrite the file outside.
    std::filesystem::create_symlink(outside.path() / "victim.txt", p->SavePath().string() + ".tmp");
    p->PaintDisc({0.25f, 0.25f}, {0.2f, 0.2f}, Color(1, 0.5f, 0, 1));
    ASSERT_TRUE(p->Save());
    std::ifstream in(outside.path() / "victim.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    // Loading into a second part shows that the save really worked, and did not merely leave the
    // link's target alone.
    Paintable* q = MakePart(HalfFrontRectangle(2, 2), 32, "Copy");
    q->SetSaveName("Linked");
    ASSERT_TRUE(q->Load());
    EXPECT_EQ(q->pixels(), p->pixels());
}

TEST_F(PaintTest, PartWithoutAMeshLogsOnceAndPaintsNothing) {
    SceneNode* n = engine().CreateNode("Bare");
    Paintable* p = n->AddComponent<Paintable>();
    // With no mesh there are no covered texels to gain. The call is made twice so that the error
    // count below can show that the second one stays silent.
    EXPECT_EQ(p->PaintDisc({0.5f, 0.5f}, {0.1f, 0.1f}, Color::White()), 0);
    EXPECT_EQ(p->PaintDisc({0.5f, 0.5f}, {0.1f, 0.1f}, Color::White()), 0);
    EXPECT_EQ(p->coverage(), 0.0f);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Paintable on \"Bare\""));
}

TEST_F(PaintTest, BrushPaintsThePartOnItsLayerOnlyInFramesItMoved) {
    // The active part on layer 8 behind a finished one on layer 9; the camera looks along +z.
    Paintable* active = MakePart(FullRectangle(2, 2), 64, "Active");
    active->node().SetLayer(8);
    active->node().AddComponent<MeshCollider>();
    Paintable* done = MakePart(FullRectangle(2, 2), 64, "Done");
    done->node().SetLayer(9);
    // This part stands between the brush at z = -1 and the active part at z = 0. The brush reaches
    // the active part only if its layer mask lets the ray pass this one.
    done->node().SetPosition(Vector3(0, 0, -0.5f));
    done->node().AddComponent<MeshCollider>();
    SceneNode* brushNode = engine().CreateNode("Glue Brush");
    brushNode->SetPosition(Vector3(0, 0, -1));
    PaintBrush* brush = brushNode->AddComponent<PaintBrush>();
    brush->_LayerMask = LayerMask::Of({8});
    brush->_Radius = 0.2f;
    brush->_Color = Color(1, 1, 0, 1);

    // The brush is already in front of the active part here, so only the lack of movement keeps it
    // from painting.
    Frames(2);
    EXPECT_EQ(active->paintedCoveredCount(), 0) << "a brush that has not moved paints nothing";
    brushNode->SetPosition(Vector3(0.5f, 0.5f, -1));
    Frames(1);
    EXPECT_EQ(brush->lastTarget(), active);
    EXPECT_GT(active->paintedCoveredCount(), 0);
    EXPECT_EQ(done->paintedCoveredCount(), 0);
    // The hit's uv is (0.75, 0.75): texel (48, 48) is painted, the opposite corner is not.
    EXPECT_TRUE(active->IsPainted(48, 48));
    EXPECT_FALSE(active->IsPainted(16, 16));
    // A disc of 0.2 world units on a 2-unit part: radius 0.1 in uv, about pi * 6.4^2 texels.
    EXPECT_NEAR(active->paintedCoveredCount(), 3.14159 * 6.4 * 6.4, 12);
    // The revision changes when the texture is painted, so comparing it also notices repainting
    // that would leave the count as it was.
    const uint64_t rev = active->revision();
    Frames(3);
    EXPECT_EQ(active->revision(), rev) << "no move, no paint";

    // The brush does move here, but the part spans only -1 to 1 in x, so the ray finds nothing.
    brushNode->SetPosition(Vector3(5, 0, -1));  // beside the piece
    Frames(1);
    EXPECT_EQ(active->revision(), rev);
    active->node().SetLayer(10);  // finished: off the brush's layers
    // This spot is over both parts and still unpainted on the active one, around texel (16, 16),
    // so a stroke that got through would show.
    brushNode->SetPosition(Vector3(-0.5f, -0.5f, -1));
    Frames(1);
    EXPECT_EQ(active->revision(), rev);
    EXPECT_EQ(done->paintedCoveredCount(), 0);
}

}  // namespace
}  // namespace shimmer
