// The brush followers: the brush follows the finger onto the part on the input
// layers; the glitter follower asks for glitter on drag steps only.
#include <gtest/gtest.h>

#include <fstream>

#include "flow/game_controller.h"
#include "input/brush_follower.h"
#include "platform/render/camera.h"
#include "platform/input/input.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Loads a small scene of one box part, a glue brush and a glitter brush from files written to a
// temporary folder, then drives it through injected input, one frame per touch event. Both brushes
// start at (9, 9, 9), well off the part, so a position still there shows that a brush has not
// moved.
class Brushes : public test::EngineTest {
protected:
    explicit Brushes(DevicePlatform platform = DevicePlatform::Android) : EngineTest(1.0 / 60, platform) {
        // A 4×4 part on layer 8, front face at z = -0.1, seen by a camera at z = -10.
        assets_.Write("templates/levels/box.json", R"({"format": "shimmer/1", "nodes": [{"name": "Box",
            "components": [{"type": "LevelDetailScript", "_Parts": [{"_PieceParent": "@/Box/Part"}]}],
            "children": [{"name": "Part", "layer": 8, "components": [{"type": "BoxCollider", "size": [4, 4, 0.2]}]}]}]})");
        assets_.Write("templates/glitter.json", R"({"format": "shimmer/1", "nodes": [{"name": "Glitter"}]})");
        assets_.Write("scenes/Brushes.json", R"({"format": "shimmer/1", "nodes": [
            {"name": "Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera", "fieldOfView": 40}]},
            {"name": "Game", "components": [{"type": "GameController", "_ActivePieceLayer": 8, "_DonePieceLayer": 9,
              "_ActivePieceLayerMask": [8], "_MinGlitterParticleDist": 0.01, "glitterParticleOffset": [0, 0, -2],
              "_3DPool": "Glitter", "_GlittlerParticles": "templates/glitter.json", "_SprayParticle": "@/Spray:ParticleEmitter"}]},
            {"name": "Levels", "components": [{"type": "LevelManager", "_Levels": ["templates/levels/box.json"]}]},
            {"name": "Spray", "components": [{"type": "ParticleEmitter", "_PlayOnEnable": false}]},
            {"name": "Pool", "components": [{"type": "ObjectPool", "_PoolName": "Glitter"}]},
            {"name": "Touch", "components": [{"type": "TouchManager"}]},
            {"name": "Glue", "position": [9, 9, 9], "components": [{"type": "GlueMovementController", "_Cam": "@/Camera:Camera", "_InputLayer": [8]}]},
            {"name": "Glitter", "position": [9, 9, 9], "components": [{"type": "GlitterMovementController", "_Cam": "@/Camera:Camera", "_InputLayer": [8]}]}]})");
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        desc.platform = platform;
        desc.fixedFrameTime = 1.0 / 60;
        // The files are written before this point because the load reads them, and the nodes are
        // looked up after it because they belong to the scene just loaded.
        Remake(desc);
        EXPECT_TRUE(engine().LoadSceneNow("Brushes"));
        Frames(1);
        glue = engine().activeScene().Find("Glue");
        glitter = engine().activeScene().Find("Glitter");
        cam = Camera::main();
    }
    // Finger 0 at a world point of the part (x, y on its front face), for one frame.
    void Touch(TouchPhase phase, float x, float y) {
        // Projects the point to the pixel whose camera ray passes back through it. The depth has
        // to be that of the front face: with another z, perspective would make the ray meet the
        // face elsewhere unless x and y are 0.
        const Vector3 s = cam->WorldToScreenPoint({x, y, -0.1f});
        InputSystem::Current()->InjectTouch(0, phase, {s.x, s.y});
        Frames(1);
    }
    void TouchPixel(TouchPhase phase, float px, float py) {
        InputSystem::Current()->InjectTouch(0, phase, {px, py});
        Frames(1);
    }
    // Glitter laid on the level's one part, which serves as a visible count of the requests that
    // were granted.
    size_t Laid() { return GameController::Instance->_CurrentLevelInfo->_Parts[0]._GlitterParticles.size(); }

    test::TempDir assets_;
    SceneNode* glue;
    SceneNode* glitter;
    Camera* cam;
};

void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-3);
    EXPECT_NEAR(a.y, b.y, 1e-3);
    EXPECT_NEAR(a.z, b.z, 1e-3);
}

TEST_F(Brushes, TheBrushSitsOnTheHitMovedByTheZOffset) {
    Touch(TouchPhase::Began, 1, -1);
    ExpectNear(glue->position(), {1, -1, 0.9f});  // front face at -0.1, +1 along world z
    auto* f = glue->GetComponent<GlueMovementController>();
    // The offset adds to the +1 along z instead of replacing it: a hit at z = -0.1 gives -0.1 + 1
    // - 2 = -1.1.
    f->externalOffset = {0.5f, 0, -2};
    Touch(TouchPhase::Moved, 0, 0);
    ExpectNear(glue->position(), {0.5f, 0, -1.1f});
}

TEST_F(Brushes, APressOffThePieceStillStartsADrag) {
    TouchPixel(TouchPhase::Began, 2, 2);  // a corner of the screen: off the piece
    ExpectNear(glue->position(), {9, 9, 9});
    EXPECT_TRUE(glue->GetComponent<GlueMovementController>()->dragging());
    // No second press comes first, so this move can bring the brush to the part only because the
    // press that missed had already started the drag.
    Touch(TouchPhase::Moved, 0.5f, 0.5f);
    ExpectNear(glue->position(), {0.5f, 0.5f, 0.9f});
}

TEST_F(Brushes, GlitterIsAskedForOnDragStepsThatHitOnly) {
    Touch(TouchPhase::Began, 0, 0);
    EXPECT_EQ(Laid(), 0u) << "no glitter on the down event";
    Touch(TouchPhase::Moved, 0.5f, 0);
    EXPECT_EQ(Laid(), 1u);
    Touch(TouchPhase::Stationary, 0.5f, 0);
    EXPECT_EQ(Laid(), 1u) << "a resting finger lays nothing";
    TouchPixel(TouchPhase::Moved, 2, 2);  // dragged off the piece
    ExpectNear(glitter->position(), {0.5f, 0, 0.9f});
    EXPECT_EQ(Laid(), 1u);
    Touch(TouchPhase::Moved, 1, 0);
    EXPECT_EQ(Laid(), 2u) << "requests resume when the ray hits again";
    Touch(TouchPhase::Ended, 1, 0);
    // This press lands 0.5 from the last touched spot, far beyond the 0.01 minimum, so spacing is
    // not what keeps the count at 2: a press lays nothing.
    Touch(TouchPhase::Began, 1.5f, 0);
    EXPECT_EQ(Laid(), 2u);
}

// A follower starts a drag only from a press it receives while active; disabling its component
// later leaves the drag mark in place.
TEST_F(Brushes, ADragWithoutADownDoesNothingButReEnablingKeepsTheDrag) {
    glitter->SetActive(false);
    Touch(TouchPhase::Began, 0, 0);
    glitter->SetActive(true);  // enabled in the middle of a press
    Touch(TouchPhase::Moved, 0.5f, 0.5f);
    ExpectNear(glitter->position(), {9, 9, 9});
    EXPECT_EQ(Laid(), 0u);
    // Glue was active throughout and took part in this press, so the lift ends its drag before the
    // second half of the test.
    Touch(TouchPhase::Ended, 0.5f, 0.5f);

    Touch(TouchPhase::Began, 0, 0);
    auto* f = glue->GetComponent<GlueMovementController>();
    f->SetEnabled(false);
    Touch(TouchPhase::Moved, -1, 0);
    ExpectNear(glue->position(), {0, 0, 0.9f});
    f->SetEnabled(true);  // still marked dragging: acts at once
    Touch(TouchPhase::Moved, -1, 0.5f);
    ExpectNear(glue->position(), {-1, 0.5f, 0.9f});
}

class MouseBrushes : public Brushes {
protected:
    MouseBrushes() : Brushes(DevicePlatform::Desktop) {}
};

// Unlike a resting finger, which lays nothing, a held button counts as a drag from the second
// frame on, even with the pointer still.
TEST_F(MouseBrushes, AHeldMouseAsksForGlitterEveryFrame) {
    const Vector3 s = cam->WorldToScreenPoint({0, 0, -0.1f});
    InputSystem::Current()->InjectMousePosition({s.x, s.y});
    InputSystem::Current()->InjectMouseButton(0, true);
    Frames(1);
    EXPECT_EQ(Laid(), 0u);
    Frames(1);
    EXPECT_EQ(Laid(), 1u) << "held without moving: a drag, so a request";
    // The pointer rests, so the distance between requests is 0: the 0.01 minimum would refuse
    // them, while -1 lets them through. Three frames then take the count from 1 to 4.
    GameController::Instance->_MinGlitterParticleDist = -1;  // let every request lay one
    Frames(3);
    EXPECT_EQ(Laid(), 4u);
}

}  // namespace
}  // namespace shimmer
