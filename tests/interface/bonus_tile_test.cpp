// Bonus tiles (own material, blink colour, label, the endless blink) and
// coins collected once by a "Player" collider.
#include <gtest/gtest.h>

#include <string>

#include "interface/bonus_tile.h"
#include "interface/coin.h"
#include "interface/interface_fixture.h"
#include "platform/physics/physics.h"

namespace shimmer {
namespace {

// Checks the label and colours a bonus tile takes at creation, its blink over time, and that a
// coin is collected a single time by a "Player" collider. The tile tests write a material file,
// load a scene from JSON and read the colour back from the renderer. The coin tests load the full
// game scene, then either call the trigger handler directly or move colliders onto the coin and
// let physics report the overlap. Collection is judged by the counter text, the saved money, the
// flights out of the pool and whether the coin's node still exists.
class BonusTileTest : public test::InterfaceTest {
protected:
    // The fields are spliced in straight after the component's type, so a non-empty string has to
    // start with a comma. "Tile" and "Other" name the same material file, which lets a test see
    // whether colouring one changes the other.
    void LoadTiles(const std::string& tileFields) {
        assets_.Write("materials/tile.json", R"({"format": "shimmer/1", "kind": "Unlit", "color": "#FFFFFF"})");
        Load(R"({"name": "Tile", "components": [{"type": "MeshRenderer", "material": "materials/tile.json"},
                  {"type": "BonusTile")" + tileFields + R"(}],
                "children": [{"name": "Label", "components": [{"type": "UiLabel", "text": "?"}]}]},
               {"name": "Other", "components": [{"type": "MeshRenderer", "material": "materials/tile.json"}]})");
        Frames(1);
    }
    BonusTile& tile() { return Get<BonusTile>("Tile"); }
    Color drawn() { return Get<MeshRenderer>("Tile").activeMaterial()->color; }
};

void ExpectColor(const Color& a, const Color& b) {
    EXPECT_NEAR(a.r, b.r, 1e-6f);
    EXPECT_NEAR(a.g, b.g, 1e-6f);
    EXPECT_NEAR(a.b, b.b, 1e-6f);
    EXPECT_NEAR(a.a, b.a, 1e-6f);
}

TEST_F(BonusTileTest, LabelAndColoursAreSetAtCreation) {
    struct Case {
        const char* fields;
        const char* label;
        Color color, lighter;
    };
    // The lighter colour is the base times 1.5 with alpha set to 1 and no upper clamp: 0.8 gives
    // 1.2, and alpha 0.5 becomes 1. In the last row the bonus flag wins over the multiplier 7 for
    // the label, and the colour stays white as no _SetColor is given.
    const Case cases[] = {
        {R"(, "_Multiplier": 3, "_SetColor": [0.2, 0.4, 0.6, 1])", "3X", {0.2f, 0.4f, 0.6f, 1}, {0.3f, 0.6f, 0.9f, 1}},
        {R"(, "_Multiplier": 1.5, "_SetColor": [0.8, 0.1, 0, 0.5])", "1.5X", {0.8f, 0.1f, 0, 0.5f}, {1.2f, 0.15f, 0, 1}},
        {R"(, "_IsBonusTile": true, "_Multiplier": 7)", "BONUS", {1, 1, 1, 1}, {1.5f, 1.5f, 1.5f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LoadTiles(c.fields);
        EXPECT_EQ(Get<UiLabel>("Tile/Label").text, c.label) << "the label found below the tile";
        ExpectColor(tile()._Color, c.color);
        ExpectColor(tile()._LighterColor, c.lighter);
        ExpectColor(drawn(), c.color);
        // The second renderer uses the same file and must stay white, so the tile may not write
        // its colour into the shared material.
        ExpectColor(Get<MeshRenderer>("Other").activeMaterial()->color, Color::White());
    }
}

TEST_F(BonusTileTest, TheBlinkAlternatesEveryTenthOfASecondWithoutEnd) {
    LoadTiles(R"(, "_Multiplier": 2, "_SetColor": [0.2, 0.2, 0.2, 1])");
    const Color base = tile()._Color, light = tile()._LighterColor;
    const RoutineHandle blink = tile().StartRoutine("AnimateTile");
    // Half a state of offset puts the samples at 0.05, 0.15, 0.25 s and so on, away from the
    // switches at 0.1 and 0.2 s where a frame more or less would change the result.
    RunFor(0.05);  // sampled in the middle of each state
    ExpectColor(drawn(), base);
    const Color expected[] = {light, base, light, base, light};
    for (const Color& c : expected) {
        RunFor(0.1);
        ExpectColor(drawn(), c);
    }
    RunFor(10);
    EXPECT_TRUE(tile().IsRoutineRunning(blink)) << "it never ends by itself";
}

class CoinTest : public test::InterfaceTest {
protected:
    void LoadCoin() {
        // The nodes go in front of the canvas in LoadGame's list, hence the trailing comma. The
        // two players and the rock start 5 units or more from the coin's place, so nothing touches
        // it until a test moves them.
        LoadGame("", R"({"name": "Coin", "position": [0, 1, 0], "components": [{"type": "SphereCollider", "isTrigger": true},
                  {"type": "Coin"}]},
               {"name": "GlueTip", "tag": "Player", "position": [5, 0, 0], "components": [{"type": "SphereCollider"}]},
               {"name": "GlitterTip", "tag": "Player", "position": [-5, 0, 0], "components": [{"type": "SphereCollider"}]},
               {"name": "Rock", "tag": "Untagged", "position": [0, -5, 0], "components": [{"type": "SphereCollider"}]},)");
        // This sets the label alone; the saved money stays 0. A collected coin therefore shows and
        // saves 8, while an untouched one leaves money() at 0.
        counter().text = "7";
    }
    Collider& collider(const std::string& path) { return Get<SphereCollider>(path); }
};

TEST_F(CoinTest, TwoPlayersInOneFrameCollectItOnce) {
    LoadCoin();
    Coin& coin = Get<Coin>("Coin");
    coin.OnTriggerEnter(collider("GlueTip"));
    // The node is removed at the end of the frame, so it still receives this second call, and the
    // coin itself has to refuse it.
    coin.OnTriggerEnter(collider("GlitterTip"));
    EXPECT_EQ(counter().text, "8");
    EXPECT_EQ(money(), 8);
    EXPECT_EQ(Flying(*ui()._CoinAnimObj), 1) << "one flight";
    Frames(1);
    EXPECT_EQ(engine().activeScene().Find("Coin"), nullptr) << "gone at the end of the frame";
}

TEST_F(CoinTest, BrushesOverlappingItInOnePhysicsStepCollectItOnce) {
    LoadCoin();
    ASSERT_NE(engine().activeScene().Find("Coin"), nullptr);
    Node("GlueTip").SetPosition(Vector3(0, 1, 0));
    Node("GlitterTip").SetPosition(Vector3(0, 1.2f, 0));
    RunFor(0.05);
    EXPECT_EQ(engine().activeScene().Find("Coin"), nullptr);
    EXPECT_EQ(money(), 8);
    EXPECT_EQ(Flying(*ui()._CoinAnimObj), 1);
}

TEST_F(CoinTest, OtherTagsLeaveTheCoin) {
    LoadCoin();
    Node("Rock").SetPosition(Vector3(0, 1, 0));
    RunFor(0.05);
    // The handler is also called directly, so the tag check is tested even if physics reported no
    // contact.
    Get<Coin>("Coin").OnTriggerEnter(collider("Rock"));
    Frames(1);
    EXPECT_NE(engine().activeScene().Find("Coin"), nullptr);
    EXPECT_FALSE(Get<Coin>("Coin").triggered);
    EXPECT_EQ(money(), 0);
}

}  // namespace
}  // namespace shimmer
