// The level's reward: 10 coins grown by the multiplier upgrade and by a brushed
// bonus tile, paid once at completion; and the speed upgrade growing the brushes.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "input/brush_follower.h"
#include "interface/bonus_tile.h"
#include "interface/brush_upgrade.h"
#include "interface/incremental_system.h"
#include "interface/interface_fixture.h"
#include "platform/physics/physics.h"
#include "platform/render/paint.h"
#include "platform/ui/ui_button.h"

namespace shimmer {
namespace {

// These tests write saved upgrade levels and money to the store, load a game scene, and then call
// the interface's reward methods directly or move a brush over a tile. The reward is built up
// first and paid by AwardLevelReward, so a bonus has to arrive before that call to count. Results
// are read from the saved balance, the coin counter's text and the loaded components. The last
// test leaves the reward aside and reads the two brushes' sizes after loading with a saved speed
// level.
class LevelRewardTest : public test::InterfaceTest {
protected:
    // The saved values go in before LoadGame so that the scene starts from them. The brush is
    // parked at (9, 9, 0), clear of a tile at the origin, and a test moves it there when it wants
    // contact. The tile text is raw scene JSON spliced in after the brush, and it ends with a
    // comma as the brush's entry does.
    void LoadLevel(int multiplierLevel, int money, const std::string& tile = "") {
        Prefs::SetInt(DataStrings::_MultiplierLevel, multiplierLevel);
        Prefs::SetInt(DataStrings::_Money, money);
        LoadGame("", R"({"name": "Upgrades", "components": [{"type": "IncrementalSystem"}]},
                 {"name": "Brush", "tag": "Player", "position": [9, 9, 0], "components": [{"type": "SphereCollider", "isTrigger": true}]},
                 )" + tile);
    }
};

TEST_F(LevelRewardTest, TheRewardGrowsWithTheUpgradeAndTheBonusAndIsPaidOnce) {
    struct Case {
        const char* name;
        int multiplierLevel, money;
        float bonus;
        int reward, moneyAfter;
    };
    // Each multiplier level adds 0.2 to a factor that starts at 1, so level 1 gives 10 × 1.2 = 12
    // and a 2X tile makes that 24. A negative bonus gives a reward of 0 rather than taking coins
    // away, so 7 stays 7. In the last row only 3 coins fit below INT_MAX; the reward still reads
    // 10 while the balance stops at the limit instead of wrapping.
    const Case cases[] = {
        {"no upgrade", 0, 5, 1, 10, 15},
        {"multiplier level 1: 12", 1, 0, 1, 12, 12},
        {"level 3: 10 × 1.6 = 16", 3, 0, 1, 16, 16},
        {"a 2X tile doubles it", 1, 0, 2, 24, 24},
        {"a 1.5X tile on 10 gives 15", 0, 0, 1.5f, 15, 15},
        {"a negative factor pays nothing", 0, 7, -3, 0, 7},
        {"the balance stops at the top", 0, INT_MAX - 3, 1, 10, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadLevel(c.multiplierLevel, c.money);
        // A bonus of 1 stands for a level without a tile, so those rows check the reward with no
        // multiply call made before payment.
        if (c.bonus != 1) ui().MultiplyLevelReward(c.bonus);
        ui().AwardLevelReward();
        ui().AwardLevelReward();  // a second completion call pays nothing more
        ui().MultiplyLevelReward(10);  // nor does a tile brushed after it
        EXPECT_EQ(ui().levelReward, c.reward);
        EXPECT_EQ(money(), c.moneyAfter);
        // The counter's text is compared as well as the store, so a payment that saved the coins
        // but left the old number on screen would fail.
        EXPECT_EQ(counter().text, std::to_string(c.moneyAfter));
    }
}

TEST_F(LevelRewardTest, TheWinPanelCountsThePaidRewardUpWithoutPayingAgain) {
    LoadLevel(0, 5);
    ui().AwardLevelReward();
    // The award has already raised the balance from 5 to 15 here. Completing the level starts the
    // panel's own count, which reads 0 until frames run and has reached 10 after 1.1 seconds.
    ui().OnLevelCompleted();
    EXPECT_EQ(total().text, "0");
    RunFor(1.1);
    EXPECT_EQ(total().text, "10");
    EXPECT_EQ(money(), 15) << "the count-up only shows what was paid";
    EXPECT_EQ(Flying(*ui()._CoinAnimObj), 20) << "a ring of coins flies from the total to the counter";
}

TEST_F(LevelRewardTest, TheRewardOpensUpgradesOnThePanelAtOnce) {
    Prefs::SetInt(DataStrings::_SpeedLevel, 1);  // the next speed level costs 100
    // The speed button sits under an inactive panel, so its state has to be kept up to date while
    // it can't be seen.
    LoadGame("", R"({"name": "Upgrades", "components": [{"type": "IncrementalSystem", "_SpeedBtn": "@/Win/Speed"}]},
                 {"name": "Win", "active": false, "children": [{"name": "Speed", "components": [{"type": "UiButton"}]}]},)");
    ui().UpdateCoins(95);
    ASSERT_FALSE(Get<UiButton>("Win/Speed").interactable);
    // No frame runs between this call and the check, so the button has to be refreshed within the
    // award itself. The reward of 10 lifts 95 to 105, past the price of 100.
    ui().AwardLevelReward();
    EXPECT_TRUE(Get<UiButton>("Win/Speed").interactable) << "105 covers 100";
}

TEST_F(LevelRewardTest, ABrushedBonusTileBlinksAndMultipliesTheReward) {
    assets_.Write("materials/tile.json", R"({"format": "shimmer/1", "kind": "Unlit"})");
    LoadLevel(0, 0, R"({"name": "Tile", "position": [0, 0, 0], "components": [{"type": "MeshRenderer", "material": "materials/tile.json"},
                  {"type": "BoxCollider", "isTrigger": true}, {"type": "BonusTile", "_Multiplier": 3}]},
                 {"name": "Stone", "tag": "Untagged", "position": [0, 0, 0], "components": [{"type": "SphereCollider"}]},)");
    // The stone overlaps the tile from the start but is not tagged Player, while the brush is
    // still far away. A tile that reacted to any collider would already be brushed after these
    // frames.
    RunFor(0.05);
    EXPECT_FALSE(Get<BonusTile>("Tile").brushed) << "only a collider tagged Player brushes it";
    Node("Brush").SetPosition(Vector3(0, 0, 0));
    RunFor(0.05);
    EXPECT_TRUE(Get<BonusTile>("Tile").brushed);
    EXPECT_FLOAT_EQ(ui().rewardMultiplier, 3.0f);
    // Leaving and coming back gives the tile a second contact. Were it counted again, the
    // multiplier would go from 3 to 9.
    Node("Brush").SetPosition(Vector3(9, 9, 0));
    RunFor(0.05);
    Node("Brush").SetPosition(Vector3(0, 0, 0));
    RunFor(0.05);
    EXPECT_FLOAT_EQ(ui().rewardMultiplier, 3.0f) << "brushed once per level";
    ui().AwardLevelReward();
    EXPECT_EQ(money(), 30);
}

TEST_F(LevelRewardTest, TheSpeedUpgradeGrowsBothBrushes) {
    struct Case {
        int speedLevel;
        float factor;
    };
    // Each speed level adds 0.1 to the factor: level 3 gives 1.3, so the glue radius goes from 0.3
    // to 0.39 and the glitter reach from 0.2 to 0.26. Level 0 has to leave the authored sizes as
    // they are. The tip has no authored scale, so its x scale equals the factor.
    for (const Case& c : {Case{0, 1.0f}, Case{3, 1.3f}}) {
        SCOPED_TRACE(c.speedLevel);
        Prefs::SetInt(DataStrings::_SpeedLevel, c.speedLevel);
        LoadGame("", R"({"name": "Upgrades", "components": [{"type": "IncrementalSystem"}]},
            {"name": "Brushes", "components": [{"type": "BrushUpgrade", "_GlueBrush": "@/Brushes/Glue:PaintBrush",
               "_GlueTip": "@/Brushes/Glue/Tip", "_GlitterBrush": "@/Brushes/Glitter:GlitterMovementController"}],
             "children": [{"name": "Glue", "components": [{"type": "PaintBrush", "_Radius": 0.3}], "children": [{"name": "Tip"}]},
                          {"name": "Glitter", "components": [{"type": "GlitterMovementController", "_Reach": 0.2}]}]},)");
        EXPECT_NEAR(Get<PaintBrush>("Brushes/Glue")._Radius, 0.3f * c.factor, 1e-6f);
        EXPECT_NEAR(Node("Brushes/Glue/Tip").localScale().x, c.factor, 1e-6f);
        EXPECT_NEAR(Node("Brushes/Glue/Tip").localScale().z, 1.0f, 1e-6f) << "the disc grows flat";
        EXPECT_NEAR(Get<GlitterMovementController>("Brushes/Glitter")._Reach, 0.2f * c.factor, 1e-6f);
    }
}

}  // namespace
}  // namespace shimmer
