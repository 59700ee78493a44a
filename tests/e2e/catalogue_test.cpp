// The catalogue of art in the Game scene: every piece placed on the portrait screen
// shows whole, below the level bar, all through its swing for one that sways, and
// no two pieces share a name or a palette.
// (That the bot finishes each one is the autoplay tests' business.)
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/component_registry.h"
#include "backend/devices.h"
#include "flow/data_strings.h"
#include "flow/game_controller.h"
#include "flow/level_manager.h"
#include "interface/ui_manager.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/render/art_part.h"
#include "platform/render/camera.h"
#include "platform/services/prefs.h"
#include "platform/ui/ui_rect.h"
#include "support/temp_dir.h"

#include <glm/gtx/quaternion.hpp>

namespace shimmer {
namespace {

constexpr int kWidth = 540, kHeight = 960;
// The level number and the progress bar take the top of the screen.
constexpr float kTopBar = kHeight * 0.86f;

// The screen box of a node's colliders, unclipped; empty when it has none.
std::optional<ScreenBox> ScreenBoxOf(SceneNode& node, Camera& cam) {
    std::optional<ScreenBox> box;
    for (Collider* c : node.GetComponentsInChildren<Collider>(true)) {
        const Bounds b = c->bounds();
        for (int i = 0; i < 8; ++i) {
            const Vector3 p = cam.WorldToScreenPoint(Vector3((i & 1) ? b.max().x : b.min().x,
                                                             (i & 2) ? b.max().y : b.min().y,
                                                             (i & 4) ? b.max().z : b.min().z));
            if (!box) box = ScreenBox{.x0 = p.x, .y0 = p.y, .x1 = p.x, .y1 = p.y};
            box->x0 = std::min(box->x0, p.x);
            box->x1 = std::max(box->x1, p.x);
            box->y0 = std::min(box->y0, p.y);
            box->y1 = std::max(box->y1, p.y);
        }
    }
    return box;
}

// A headless engine at 60 frames a second with its save in a folder of its own.
EngineDesc GameDesc(const test::TempDir& save, std::optional<uint32_t> seed = std::nullopt) {
    RegisterAllComponents();
    EngineDesc desc;
    desc.saveDir = save.path();
    desc.fixedFrameTime = 1.0 / 60;
    desc.seed = seed;
    desc.devices = HeadlessDevices();
    return desc;
}

TEST(Catalogue, EveryPieceFitsThePortraitScreenInItsOwnColours) {
    test::TempDir save;
    EngineDesc desc = GameDesc(save);
    desc.screenWidth = kWidth;
    desc.screenHeight = kHeight;
    Engine engine(desc);
    ASSERT_TRUE(engine.LoadSceneNow("Game"));
    engine.StepFrames(2);
    ASSERT_TRUE(LevelManager::Instance);
    const int count = LevelManager::Instance->_MaxLevel;
    ASSERT_GE(count, 12);

    std::set<std::string> names;
    std::set<std::vector<std::string>> palettes;
    for (int level = 1; level <= count; ++level) {
        Prefs::SetInt(DataStrings::_Level, level);
        ASSERT_TRUE(engine.LoadSceneNow("Game"));
        engine.StepFrames(2);
        GameController* flow = GameController::Instance.Get();
        Camera* cam = Camera::main();
        ASSERT_TRUE(flow && flow->_CurrentLevelInfo && cam);
        const std::string name = flow->_CurrentLevelInfo->_Name;
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second) << "a second piece of the same name";
        // A piece may sway: each part's box over a whole swing (the slowest swing of
        // the catalogue takes 7 s), sampled every fifth of a second.
        const std::vector<ArtPiece>& parts = flow->_CurrentLevelInfo->_Parts;
        std::vector<std::optional<ScreenBox>> boxes(parts.size());
        for (int sample = 0; sample < 40; ++sample) {
            if (sample) engine.StepFrames(12);
            for (size_t i = 0; i < parts.size(); ++i) {
                SceneNode* part = parts[i]._PieceParent.Get();
                ASSERT_TRUE(part);
                const std::optional<ScreenBox> now = ScreenBoxOf(*part, *cam);
                ASSERT_TRUE(now) << part->name() << ": the part has no collider";
                std::optional<ScreenBox>& box = boxes[i];
                if (!box) box = now;
                box->x0 = std::min(box->x0, now->x0);
                box->y0 = std::min(box->y0, now->y0);
                box->x1 = std::max(box->x1, now->x1);
                box->y1 = std::max(box->y1, now->y1);
            }
        }
        std::vector<std::string> palette;
        for (size_t i = 0; i < parts.size(); ++i) {
            SceneNode* part = parts[i]._PieceParent.Get();
            SCOPED_TRACE(part->name());
            const std::optional<ScreenBox>& box = boxes[i];
            EXPECT_GE(box->x0, 0);
            EXPECT_LE(box->x1, kWidth);
            EXPECT_GE(box->y0, 0);
            EXPECT_LE(box->y1, kTopBar) << "the part reaches up into the level bar";
            for (ArtPart* art : part->GetComponentsInChildren<ArtPart>(true)) {
                EXPECT_TRUE(art->mesh()) << "the part's shape does not build";
                const Color c = art->_Color;
                palette.push_back(std::to_string(std::lround(c.r * 255)) + "," + std::to_string(std::lround(c.g * 255)) +
                                  "," + std::to_string(std::lround(c.b * 255)));
            }
        }
        std::sort(palette.begin(), palette.end());
        palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
        EXPECT_TRUE(palettes.insert(palette).second) << "the colours of an earlier piece again";
    }
}

// The Game scene's camera gives a short shake as the finish effects burst, then rests
// exactly where it was; the coins of the star level spin.
TEST(Catalogue, TheCameraShakesAtALevelsEndAndComesBackToRest) {
    test::TempDir save;
    Engine engine(GameDesc(save, 1));
    ASSERT_TRUE(engine.LoadSceneNow("Game"));
    Autoplay bot(1);
    int frames = 0;
    while (!bot.finished() && frames++ < 20000) {
        bot.BeforeFrame(engine);
        engine.Step();
    }
    ASSERT_FALSE(bot.failed()) << bot.failure();
    Camera* cam = Camera::main();
    ASSERT_TRUE(cam);
    const Vector3 rest = cam->node().localPosition();
    float furthest = 0;
    for (int f = 0; f < 150; ++f) {  // 2.5 s: the burst comes within the first second
        engine.Step();
        furthest = std::max(furthest, glm::length(cam->node().localPosition() - rest));
    }
    EXPECT_GT(furthest, 0.0f) << "no shake";
    EXPECT_LT(furthest, 0.2f) << "a gentle shake, not a jolt";
    EXPECT_EQ(cam->node().localPosition(), rest) << "back at rest once the shake is over";
}

TEST(Catalogue, TheStarLevelsCoinsSpin) {
    test::TempDir save;
    Engine engine(GameDesc(save));
    Prefs::SetInt(DataStrings::_Level, 3);
    ASSERT_TRUE(engine.LoadSceneNow("Game"));
    engine.StepFrames(2);
    ASSERT_TRUE(GameController::Instance && GameController::Instance->_CurrentLevelInfo);
    ASSERT_EQ(GameController::Instance->_CurrentLevelInfo->_Name, "Star");
    SceneNode* coin = LevelManager::Instance->_ActiveLevel->Find("Coin 1");
    ASSERT_TRUE(coin);
    const Quaternion before = coin->localRotation();
    engine.StepFrames(10);
    EXPECT_GT(glm::angle(coin->localRotation() * glm::inverse(before)), glm::radians(10.0f));
}

// The win panel slides up into place when it shows; the bot presses its buttons only
// once it has come to rest, so each press is released over the button it aimed at.
TEST(Catalogue, TheWinPanelSlidesInAndTheBotPressesItOnlyAtRest) {
    test::TempDir save;
    Engine engine(GameDesc(save, 1));
    ASSERT_TRUE(engine.LoadSceneNow("Game"));
    Autoplay bot(1);
    std::vector<float> heights;  // of the panel, each frame it is up
    int presses = 0, pressesWhileMoving = 0;
    for (int frame = 0; frame < 20000 && LevelManager::Instance && LevelManager::Instance->_ExternalLevel == 1; ++frame) {
        const int before = bot.purchases() + bot.continues();
        bot.BeforeFrame(engine);
        UIManager* ui = GameController::Instance ? GameController::Instance->_UIManager.Get() : nullptr;
        SceneNode* panel = ui ? ui->_LevelCompletePanel.Get() : nullptr;
        if (panel && panel->activeInHierarchy()) {
            const float y = RectOf(*panel)->anchoredPosition.y;
            if (bot.purchases() + bot.continues() > before) {
                ++presses;
                pressesWhileMoving += y != 0 || heights.empty() || heights.back() != 0;
            }
            heights.push_back(y);
        }
        engine.Step();
    }
    ASSERT_FALSE(bot.failed()) << bot.failure();
    ASSERT_TRUE(LevelManager::Instance);
    EXPECT_EQ(LevelManager::Instance->_ExternalLevel, 2) << "Continue was pressed";
    ASSERT_GT(heights.size(), 2u);
    EXPECT_LT(heights.front(), -900) << "off the bottom of the screen as it shows";
    EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end())) << "it rises and stays";
    EXPECT_EQ(heights.back(), 0);
    EXPECT_GE(presses, 1);
    EXPECT_EQ(pressesWhileMoving, 0);
}

}  // namespace
}  // namespace shimmer
