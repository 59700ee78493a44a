// The GL ES renderer by its pixels, drawn offscreen on small screens.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/render/art_part.h"
#include "platform/render/camera.h"
#include "platform/render/mesh.h"
#include "platform/render/paint.h"
#include "platform/render/particles.h"
#include "platform/render/scene_fog.h"
#include "platform/render/stage_look.h"
#include "platform/render/text_system.h"
#include "support/engine_fixture.h"
#include "support/offscreen_render.h"

namespace shimmer {
namespace {

using test::Blue;
using test::Green;
using test::Red;

class GlesRendererTest : public test::EngineTest {
protected:
    // A small portrait screen: llvmpipe's cost is per primitive, but tests stay quick.
    void Open(int outW = 90, int outH = 160) {
        EngineDesc desc;
        desc.screenWidth = 90;
        desc.screenHeight = 160;
        desc.seed = 7u;
        Remake(desc);
        std::string error;
        ASSERT_TRUE(out.Open(engine(), outW, outH, error)) << error;
    }
    // A camera at z = -10 looking along +z, as in the game.
    Camera& AddCamera() {
        SceneNode* n = engine().CreateNode("Main Camera");
        n->SetTag("MainCamera");
        n->SetPosition({0, 0, -10});
        auto* cam = n->AddComponent<Camera>();
        cam->fieldOfView = 40;
        return *cam;
    }
    // A dark stage, so that what is drawn stands out.
    void AddDarkStage() {
        auto* look = engine().CreateNode("Look")->AddComponent<StageLook>();
        look->_BackgroundBottom = look->_BackgroundTop = Color(0.1f, 0.1f, 0.1f, 1);
        look->_BackgroundGlow = Color::Clear();
    }
    SceneNode* AddPart(Color color, float radius) {
        SceneNode* n = engine().CreateNode("Part");
        n->SetLayer(8);
        auto* part = n->AddComponent<ArtPart>();
        part->_Shape = ArtShape::Circle;
        part->_Radius = radius;
        part->_Color = color;
        n->AddComponent<MeshRenderer>();
        n->AddComponent<MeshCollider>();
        n->AddComponent<Paintable>()->_Resolution = 64;
        part->Rebuild();
        return n;
    }
    uint32_t At(const Image& img, const Vector3& screen) {
        return img.At(static_cast<int>(screen.x), static_cast<int>(screen.y));
    }
    test::OffscreenRender out;
};

// Draws a text and a half-filled bar into the 2D pass.
struct TestPainter : OverlayPainter {
    TextLayout layout;
    ScreenRect textBox{5, 100, 80, 30};
    void PaintOverlay(QuadBatch& batch) override {
        TextSystem& text = *TextSystem::Current();
        TextStyle s;
        s.size = 16;
        s.horizontal = HorizontalAlign::Center;
        s.vertical = VerticalAlign::Middle;
        text.Layout("YOU WIN!", s, {textBox.width, textBox.height}, 1, layout);
        batch.AddText(layout, {textBox.x, textBox.y}, 1, Color(1, 1, 0, 1), text.atlas());
        batch.AddFilledRect({10, 20, 70, 10}, Color(0, 0, 1, 1), nullptr, FillMethod::Horizontal, 0.5f, FillOrigin::Left);
    }
};

TEST_F(GlesRendererTest, TextAndFillsOfTheTwoDPass) {
    Open();
    AddDarkStage();
    TestPainter painter;
    out.render().AddOverlayPainter(&painter);
    Frames(1);
    const Image img = out.Capture();
    ASSERT_EQ(img.width, 90);
    ASSERT_EQ(img.height, 160);
    // Text pixels inside the label's box, none above or below it.
    int yellow = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint32_t p = img.At(x, y);
            if (Red(p) > 150 && Green(p) > 150 && Blue(p) < 90) {
                ++yellow;
                EXPECT_TRUE(y >= 100 && y < 130) << x << "," << y;
            }
        }
    EXPECT_GT(yellow, 40);
    // The bar shows its left half only.
    EXPECT_GT(Blue(img.At(20, 25)), 200);
    EXPECT_LT(Blue(img.At(60, 25)), 60);
    // One background, one text run, one bar run.
    EXPECT_EQ(out.render().drawCalls(), 3);
    out.render().RemoveOverlayPainter(&painter);
}

TEST_F(GlesRendererTest, NothingIsDrawnOutsideTheLetterbox) {
    Open(200, 160);  // a wide output: bars left and right of the 90 x 160 screen
    auto* look = engine().CreateNode("Look")->AddComponent<StageLook>();
    look->_BackgroundBottom = look->_BackgroundTop = Color(0.9f, 0.5f, 0.2f, 1);
    TestPainter painter;
    painter.textBox = {-50, 60, 190, 40};  // a label wider than the screen
    out.render().AddOverlayPainter(&painter);
    AddCamera();
    AddPart(Color(1, 1, 1, 1), 6.0f);  // a part much wider than the view
    Frames(1);
    const Image all = out.CaptureOutput();
    for (int y = 0; y < all.height; y += 3) {
        for (int x : {0, 20, 54, 145, 170, 199}) EXPECT_EQ(all.At(x, y) & 0xffffff00u, 0u) << x << "," << y;
        EXPECT_NE(all.At(56, y) & 0xffffff00u, 0u) << y;
        EXPECT_NE(all.At(143, y) & 0xffffff00u, 0u) << y;
    }
    out.render().RemoveOverlayPainter(&painter);
}

TEST_F(GlesRendererTest, PartGlueAndGlitterShowWhereTheyAre) {
    Open();
    AddDarkStage();
    Camera& cam = AddCamera();
    SceneNode* part = AddPart(Color(0.9f, 0.1f, 0.1f, 1), 1.5f);
    Frames(1);
    Image img = out.Capture();
    // The part's colour at its centre, lit: red well above the others.
    const uint32_t centre = At(img, cam.WorldToScreenPoint({0, 0, 0}));
    EXPECT_GT(Red(centre), 140);
    EXPECT_LT(Green(centre), 70);
    EXPECT_LT(Blue(centre), 70);
    // The background beside it.
    EXPECT_LT(Red(img.At(2, 2)), 40);

    // Glue painted at the right of the part: uv (0.8, 0.5) is local (0.9, 0).
    auto* paint = part->GetComponent<Paintable>();
    paint->_BaseColor = Color::Clear();
    paint->PaintDisc({0.8f, 0.5f}, {0.08f, 0.08f}, Color(1, 1, 1, 0.85f));
    // Glitter: one sparkle at the left of the part, just in front of it.
    SceneNode* glitter = engine().CreateNode("Glitter");
    glitter->SetPosition({-0.9f, 0, -0.2f});
    auto* e = glitter->AddComponent<ParticleEmitter>();
    e->_PlayOnEnable = false;
    e->_StartSpeed = 0;
    e->_StartSize = 0.5f;
    e->_StartLifetime = 100;
    e->SetStartColor(ParticleColor::Single(Color(0.2f, 1, 0.3f, 1)));
    e->Emit(1);
    Frames(20);  // past the sparkle's fade-in
    img = out.Capture();
    const uint32_t glue = At(img, cam.WorldToScreenPoint({0.9f, 0, -0.05f}));
    EXPECT_GT(Green(glue), 150) << std::hex << glue;  // whitened by the glue
    EXPECT_GT(Blue(glue), 150);
    const uint32_t sparkle = At(img, cam.WorldToScreenPoint({-0.9f, 0, -0.2f}));
    EXPECT_GT(Green(sparkle), Green(centre) + 80) << std::hex << sparkle;
    // The untouched middle keeps its colour.
    EXPECT_EQ(At(img, cam.WorldToScreenPoint({0, 0, 0})) >> 8, centre >> 8);
}

TEST_F(GlesRendererTest, PartsStillToComeShowAsGhostsAndThePartInPlayPulses) {
    Open();
    AddDarkStage();
    Camera& cam = AddCamera();
    SceneNode* parent = engine().CreateNode("Piece");
    SceneNode* next = AddPart(Color(0.1f, 0.1f, 0.9f, 1), 1.0f);
    next->SetParent(parent);
    next->GetComponent<MeshRenderer>()->_ShowWhenInactive = true;
    next->SetActive(false);
    Frames(1);
    const uint32_t ghost = At(out.Capture(), cam.WorldToScreenPoint({0, 0, 0}));
    EXPECT_GT(Red(ghost), 40);  // pale, not the dark background
    EXPECT_LT(Red(ghost), 140);
    EXPECT_EQ(out.render().frame().transparent.size(), 1u);
    next->GetComponent<MeshRenderer>()->_ShowWhenInactive = false;
    Frames(1);
    EXPECT_LT(Red(At(out.Capture(), cam.WorldToScreenPoint({0, 0, 0}))), 40);
}

TEST_F(GlesRendererTest, FogFadesLitPartsWithDistanceWhileItsNodeIsActive) {
    Open();
    AddDarkStage();
    Camera& cam = AddCamera();
    AddPart(Color(0.9f, 0.1f, 0.1f, 1), 1.5f);  // 10 from the camera
    SceneNode* fogNode = engine().CreateNode("Fog");
    auto* fog = fogNode->AddComponent<SceneFog>();
    fog->_Color = Color(0.1f, 0.2f, 0.9f, 1);
    const Vector3 centre = cam.WorldToScreenPoint({0, 0, 0});
    struct Case {
        const char* what;
        float start, end;
        bool active;
        bool fogged;  // all fog colour, or the part's own red
    } cases[] = {
        {"beyond the end", 2, 5, true, true},
        {"nearer than the start", 20, 40, true, false},
        {"an end before the start is a wall at the start", 8, 3, true, true},
        {"its node inactive", 2, 5, false, false},
    };
    for (const Case& c : cases) {
        fog->_Start = c.start;
        fog->_End = c.end;
        fogNode->SetActive(c.active);
        Frames(1);
        const uint32_t px = At(out.Capture(), centre);
        if (c.fogged) {
            EXPECT_NEAR(Red(px), 26, 3) << c.what << std::hex << " " << px;
            EXPECT_NEAR(Blue(px), 230, 3) << c.what;
        } else {
            EXPECT_GT(Red(px), 140) << c.what << std::hex << " " << px;
            EXPECT_LT(Blue(px), 70) << c.what;
        }
    }
    // Half way through the fade: between the two.
    fog->_Start = 5;
    fog->_End = 15;
    fogNode->SetActive(true);
    Frames(1);
    const uint32_t half = At(out.Capture(), centre);
    EXPECT_GT(Blue(half), 90) << std::hex << half;
    EXPECT_LT(Blue(half), 200);
}

}  // namespace
}  // namespace shimmer
