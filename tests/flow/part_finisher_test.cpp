// The two stages of finishing a part, the brushes they show, and the progress.
#include <gtest/gtest.h>

#include <fstream>

#include "flow/game_controller.h"
#include "flow/part_finisher.h"
#include "platform/render/paint.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

class Finishing : public test::EngineTest {
protected:
    Finishing() {
        assets_.Write("templates/levels/dots.json", R"({"format": "shimmer/1", "nodes": [{"name": "Dots",
            "components": [{"type": "LevelDetailScript", "_Parts": [{"_PieceParent": "@/Dots/A"}, {"_PieceParent": "@/Dots/B"}]}],
            "children": [
              {"name": "A", "layer": 8, "components": [{"type": "ArtPart", "_Shape": "Circle", "_Radius": 0.5},
                 {"type": "MeshCollider"}, {"type": "Paintable", "_Resolution": 64}]},
              {"name": "B", "active": false, "position": [2, 0, 0], "components": [{"type": "ArtPart", "_Shape": "Circle", "_Radius": 0.5},
                 {"type": "MeshCollider"}]}]}]})");
        assets_.Write("templates/glitter.json", R"({"format": "shimmer/1", "nodes": [{"name": "Glitter"}]})");
        assets_.Write("scenes/Finish.json", R"({"format": "shimmer/1", "nodes": [
            {"name": "Game", "components": [{"type": "GameController", "_ActivePieceLayer": 8, "_DonePieceLayer": 9,
              "_ActivePieceLayerMask": [8], "_MinGlitterParticleDist": 0.15, "glitterParticleOffset": [0, 0, -1],
              "_3DPool": "Glitter", "_GlittlerParticles": "templates/glitter.json", "_SprayParticle": "@/Spray:ParticleEmitter"}]},
            {"name": "Levels", "components": [{"type": "LevelManager", "_Levels": ["templates/levels/dots.json"]}]},
            {"name": "Spray", "components": [{"type": "ParticleEmitter", "_PlayOnEnable": false}]},
            {"name": "Pool", "components": [{"type": "ObjectPool", "_PoolName": "Glitter"}]},
            {"name": "Finisher", "components": [{"type": "PartFinisher", "_GlueBrush": "@/GlueBrush", "_GlitterBrush": "@/GlitterBrush"}]},
            {"name": "GlueBrush", "active": false}, {"name": "GlitterBrush"}]})");
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        desc.fixedFrameTime = 1.0 / 60;
        Remake(desc);
        PartFinisher::OnProgress.Subscribe(Event<float>::Handler::From([this](float p) { progress.push_back(p); }));
        EXPECT_TRUE(engine().LoadSceneNow("Finish"));
        Frames(2);
        finisher = engine().activeScene().FindAll<PartFinisher>().front();
        glueBrush = engine().activeScene().Find("GlueBrush");
        glitterBrush = engine().activeScene().Find("GlitterBrush");
    }
    // Glitter over the part centred at (cx, 0), on a grid of `step`, from x0 to x1 of it.
    void Sprinkle(float cx, float step, float x0 = -0.5f, float x1 = 0.5f) {
        for (float y = -0.5f; y <= 0.5f; y += step)
            for (float x = x0; x <= x1; x += step) GameController::Instance->GenerateGlitterParticle({cx + x, y, -0.2f});
    }

    test::TempDir assets_;
    std::vector<float> progress;
    PartFinisher* finisher = nullptr;
    SceneNode* glueBrush = nullptr;
    SceneNode* glitterBrush = nullptr;
};

TEST_F(Finishing, GlueThenGlitterThenTheNextPart) {
    EXPECT_EQ(finisher->stage(), PartFinisher::Stage::Glue);
    EXPECT_TRUE(glueBrush->activeSelf());
    EXPECT_FALSE(glitterBrush->activeSelf());
    EXPECT_FALSE(finisher->samples().empty());
    for (const Vector3& s : finisher->samples()) EXPECT_NEAR(s.z, -0.05f, 1e-4) << "on the front face";

    auto* paint = engine().activeScene().Find("Levels/Dots/A")->GetComponent<Paintable>();
    paint->PaintDisc({0.5f, 0.5f}, {0.3f, 0.3f}, Color::White());  // well under 80 %
    Frames(1);
    EXPECT_EQ(finisher->stage(), PartFinisher::Stage::Glue);
    paint->PaintDisc({0.5f, 0.5f}, {0.7f, 0.7f}, Color::White());
    Frames(1);
    EXPECT_EQ(finisher->stage(), PartFinisher::Stage::Glitter);
    EXPECT_FALSE(glueBrush->activeSelf());
    EXPECT_TRUE(glitterBrush->activeSelf());

    Sprinkle(0, 0.6f);  // sparse: a few particles
    Frames(1);
    EXPECT_LT(finisher->glitterCoverage(), 0.8f);
    EXPECT_EQ(GameController::Instance->currentPart, 0);
    Sprinkle(0, 0.1f);
    Frames(1);
    EXPECT_EQ(GameController::Instance->currentPart, 1) << "the controller moved on";
    Frames(1);
    EXPECT_EQ(finisher->part(), 1);
    EXPECT_EQ(finisher->glueCoverage(), 1.0f) << "B has nothing to glue";
}

TEST_F(Finishing, APartWithoutPaintSkipsItsGlueAndProgressRisesToOne) {
    engine().activeScene().Find("Levels/Dots/A")->GetComponent<Paintable>()->PaintDisc({0.5f, 0.5f}, {1, 1}, Color::White());
    Frames(1);
    Sprinkle(0, 0.1f);
    Frames(2);
    ASSERT_EQ(GameController::Instance->currentPart, 1);
    EXPECT_EQ(finisher->stage(), PartFinisher::Stage::Glitter) << "B has no Paintable";
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "has no Paintable"));
    Sprinkle(2, 0.1f);
    Frames(2);
    EXPECT_EQ(GameController::Instance->_State, GameState::Completed);
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]) << "never falls";
    EXPECT_NEAR(*std::find_if(progress.begin(), progress.end(), [](float p) { return p >= 0.5f; }), 0.5f, 0.26f);
}

// A piece that sways moves its part while it is painted: the glitter laid before
// the move stays on the part and still counts, and the rest is laid where it is now.
TEST_F(Finishing, APartThatMovesWhilePaintedIsCoveredWhereItIsNow) {
    SceneNode* a = engine().activeScene().Find("Levels/Dots/A");
    a->GetComponent<Paintable>()->PaintDisc({0.5f, 0.5f}, {1, 1}, Color::White());
    Frames(1);
    ASSERT_EQ(finisher->stage(), PartFinisher::Stage::Glitter);
    Sprinkle(0, 0.1f, -0.5f, -0.05f);  // its left half
    Frames(1);
    const float half = finisher->glitterCoverage();
    EXPECT_GT(half, 0.3f);
    EXPECT_LT(half, 0.8f);

    // Half a turn about its centre and a step to the right: its left half is now on the right.
    a->SetLocalPosition({1, 0, 0});
    a->SetLocalEulerAngles({0, 0, 180});
    Frames(1);
    EXPECT_FLOAT_EQ(finisher->glitterCoverage(), half) << "moving covers and uncovers nothing";
    Sprinkle(1, 0.1f, -0.5f, -0.05f);  // the part's other half, on the left of where it is now
    Frames(1);
    EXPECT_EQ(GameController::Instance->currentPart, 1) << "covered as laid: " << finisher->glitterCoverage();
    for (const Ref<SceneNode>& g : GameController::Instance->_CurrentLevelInfo->_Parts[0]._GlitterParticles)
        EXPECT_EQ(g->parent(), a) << "glitter is laid on the part";
}

// A part's sample grid is cast over its first frames: a part that moves meanwhile
// (a swaying piece) gets the samples it would have had standing still, in its frame.
TEST_F(Finishing, APartThatMovesWhileItsGridIsCastKeepsTheSameSamples) {
    const std::vector<Vector3> still = finisher->samples();
    ASSERT_FALSE(still.empty());
    engine().ReloadActiveScene();
    Frames(2);  // the reload, then the level placed and its first part begun
    finisher = engine().activeScene().FindAll<PartFinisher>().front();
    SceneNode* a = engine().activeScene().Find("Levels/Dots/A");
    ASSERT_EQ(finisher->part(), 0);
    a->SetLocalPosition({1, 0.5f, 0});
    a->SetLocalEulerAngles({0, 0, 90});
    a->SetLocalScale({1.5f, 1.5f, 1.5f});
    Frames(3);
    const std::vector<Vector3>& moved = finisher->samples();
    ASSERT_EQ(moved.size(), still.size());
    for (size_t i = 0; i < moved.size(); ++i) EXPECT_LT(glm::distance(moved[i], still[i]), 1e-4f) << i;
}

}  // namespace
}  // namespace shimmer
