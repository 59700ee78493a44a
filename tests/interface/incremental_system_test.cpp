// The upgrades: prices and values from the saved levels, the "LVL." and price
// texts, the buttons' interactable state against the saved money, and a
// purchase charging the price that held before it.
#include <gtest/gtest.h>

#include <string>

#include "interface/incremental_system.h"
#include "interface/interface_fixture.h"
#include "platform/ui/ui_button.h"

namespace shimmer {
namespace {

// Checks the two upgrades, speed and multiplier, from saved level to price, value, label texts and
// button state. The tests write money and levels to the prefs first and load the scene afterwards,
// because the shop derives what it shows from them at creation. A purchase then goes through the
// saved money, the counter, the level and both buttons. Buttons are compared with the money at
// creation and at a purchase, not whenever the money changes, and one test depends on that order.
class IncrementalSystemTest : public test::InterfaceTest {
protected:
    // The scene with an upgrade panel; `fields` more of the IncrementalSystem's fields.
    void LoadShop(const std::string& fields = "") {
        // Extra fields follow the component's last field, so they start with a comma. The Speed
        // holder has a second button as its child, which shows that the state reaches buttons
        // below the holder too.
        LoadGame("", R"({"name": "Shop", "components": [{"type": "IncrementalSystem", "_SpeedBtn": "@/Shop/Speed",
              "_MultiplierBtn": "@/Shop/Multi", "_IncrementedSpeedText": "@/Shop/Speed/Level:UiLabel",
              "_SpeedCoinRequiredText": "@/Shop/Speed/Price:UiLabel",
              "_IncrementedMultiplierText": "@/Shop/Multi/Level:UiLabel",
              "_MultiplierCoinRequiredText": "@/Shop/Multi/Price:UiLabel")" + fields + R"(}], "children": [
              {"name": "Speed", "components": [{"type": "UiButton"}], "children": [
                {"name": "Level", "components": [{"type": "UiLabel"}]}, {"name": "Price", "components": [{"type": "UiLabel"}]},
                {"name": "Second", "components": [{"type": "UiButton"}]}]},
              {"name": "Multi", "components": [{"type": "UiButton"}], "children": [
                {"name": "Level", "components": [{"type": "UiLabel"}]}, {"name": "Price", "components": [{"type": "UiLabel"}]}]}]},
            )");
    }
    IncrementalSystem& shop() { return Get<IncrementalSystem>("Shop"); }
    std::string Text(const std::string& path) { return Get<UiLabel>("Shop/" + path).text; }
    bool SpeedOpen() {
        // Both buttons are read, and a difference fails the test here, so callers can use the one
        // result for the whole holder.
        const bool a = Get<UiButton>("Shop/Speed").interactable, b = Get<UiButton>("Shop/Speed/Second").interactable;
        EXPECT_EQ(a, b) << "every button under the holder follows";
        return a;
    }
    bool MultiOpen() { return Get<UiButton>("Shop/Multi").interactable; }
};

TEST_F(IncrementalSystemTest, CreationDerivesPricesAndValuesFromTheSavedLevels) {
    struct Case {
        const char* name;
        const char* fields;
        int money, speedLevel, multiLevel;
        const char *speedPrice, *multiPrice;
        float speedValue, multiValue;
        bool speedOpen, multiOpen;
    };
    // A price is the base plus the level times the increment, 100 unless set: 50 + 2 × 100 = 250.
    // The value is 0.1 per level for speed and 0.2 for the multiplier. A button is open when the
    // money is at least the price. In the last row 5 × 2000000000 is held at the limit; the text
    // reads 2147483648, which is what the largest int rounds to in single precision, and the
    // button is still open with 2147483647 coins.
    const Case cases[] = {
        {"fresh install", "", 0, 0, 0, "0", "0", 0, 0, true, true},
        {"base 50 at level 2", R"(, "_SpeedBaseCoinReq": 50)", 0, 2, 0, "250", "0", 0.2f, 0, false, true},
        {"240 coins: 250 closed, 100 open", R"(, "_SpeedBaseCoinReq": 50)", 240, 2, 1, "250", "100", 0.2f, 0.2f, false,
         true},
        {"a price equal to the money is open", "", 100, 1, 3, "100", "300", 0.1f, 0.6f, true, false},
        {"prices stop at the 32-bit limit", R"(, "_SpeedCoinIncrement": 2000000000)", 2147483647, 5, 0,
         "2147483648", "0", 0.5f, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs::SetInt(DataStrings::_Money, c.money);
        Prefs::SetInt(DataStrings::_SpeedLevel, c.speedLevel);
        Prefs::SetInt(DataStrings::_MultiplierLevel, c.multiLevel);
        LoadShop(c.fields);
        EXPECT_EQ(Text("Speed/Level"), "LVL." + std::to_string(c.speedLevel));
        EXPECT_EQ(Text("Multi/Level"), "LVL." + std::to_string(c.multiLevel));
        EXPECT_EQ(Text("Speed/Price"), c.speedPrice);
        EXPECT_EQ(Text("Multi/Price"), c.multiPrice);
        EXPECT_FLOAT_EQ(shop().CurrentSpeedIncrease(), c.speedValue);
        EXPECT_FLOAT_EQ(shop().CurrentMultiplier(), c.multiValue);
        EXPECT_EQ(SpeedOpen(), c.speedOpen);
        EXPECT_EQ(MultiOpen(), c.multiOpen);
    }
}

TEST_F(IncrementalSystemTest, APurchaseChargesThePriceThatHeldAndRaisesTheNext) {
    struct Case {
        const char* name;
        int money, level;
        bool speed;
        int moneyAfter;
        const char *levelText, *priceText;
        float value;
        bool openAfter;
    };
    // The charge is the price of the level before the purchase: 450 coins at multiplier level 2
    // pay 200 and leave 250, which is less than the next price of 300, so the button closes. In
    // the last row single precision would turn 100000001 into 100000000 and lose a coin; the
    // expected 99999901 shows that it does not.
    const Case cases[] = {
        {"a free first level", 0, 0, true, 0, "LVL.1", "100", 0.1f, false},
        {"exactly affordable", 100, 1, true, 0, "LVL.2", "200", 0.2f, false},
        {"multiplier with money left", 450, 2, false, 250, "LVL.3", "300", 0.6f, false},
        {"still affordable after", 1000, 0, false, 1000, "LVL.1", "100", 0.2f, true},
        // The balance less the price is worked out exactly, not in single precision.
        {"a large balance keeps every coin", 100000001, 1, true, 99999901, "LVL.2", "200", 0.2f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs::SetInt(DataStrings::_Money, c.money);
        // Prefs last from one case to the next, so the level of the upgrade not bought is set back
        // to 0 to keep an earlier case out of this one.
        Prefs::SetInt(DataStrings::_SpeedLevel, c.speed ? c.level : 0);
        Prefs::SetInt(DataStrings::_MultiplierLevel, c.speed ? 0 : c.level);
        LoadShop();
        if (c.speed) shop().IncrementSpeed();
        else shop().IncrementMultiplier();
        const std::string which = c.speed ? "Speed/" : "Multi/";
        EXPECT_EQ(money(), c.moneyAfter);
        EXPECT_EQ(counter().text, std::to_string(c.moneyAfter)) << "shown through UpdateCoins";
        EXPECT_EQ(Text(which + "Level"), c.levelText);
        EXPECT_EQ(Text(which + "Price"), c.priceText);
        EXPECT_FLOAT_EQ(c.speed ? shop().CurrentSpeedIncrease() : shop().CurrentMultiplier(), c.value);
        // The default of -1 matches no expected level, so a level that was never saved fails the
        // check.
        EXPECT_EQ(Prefs::GetInt(c.speed ? DataStrings::_SpeedLevel : DataStrings::_MultiplierLevel, -1), c.level + 1);
        EXPECT_EQ(c.speed ? SpeedOpen() : MultiOpen(), c.openAfter);
    }
}

TEST_F(IncrementalSystemTest, ButtonsFollowMoneyOnlyAtTheNextRefresh) {
    LoadShop();
    // Level 0 costs nothing, so the purchase works with no money; the next price of 100 then
    // closes the button.
    shop().IncrementSpeed();  // now 100
    ASSERT_FALSE(SpeedOpen());
    ui().AnimateCoinInGP(Vector3(0));  // one coin: not enough anyway
    // The saved money is now 500, above the price of 100, but UpdateCoins does not reach the
    // shop's buttons.
    ui().UpdateCoins(500);
    EXPECT_FALSE(SpeedOpen()) << "money gained elsewhere opens a button only at the next refresh";
    // The multiplier's first level is free as well, so this purchase leaves 500 untouched and
    // serves as the refresh.
    shop().IncrementMultiplier();  // 0, refreshes both
    EXPECT_TRUE(SpeedOpen());
    EXPECT_EQ(money(), 500);
}

TEST_F(IncrementalSystemTest, AShopOnAPanelHiddenAtCreationStartsWithTheRightButtons) {
    Prefs::SetInt(DataStrings::_Money, 50);
    Prefs::SetInt(DataStrings::_SpeedLevel, 1);
    // The shop sits on an active node while its buttons are under an inactive panel, so the
    // refresh at creation has to reach buttons that are not yet active in the scene. The text
    // references are left out, and creation must work without them.
    LoadGame("", R"({"name": "Upgrades", "components": [{"type": "IncrementalSystem", "_SpeedBtn": "@/Win/Speed",
          "_MultiplierBtn": "@/Win/Multi"}]},
        {"name": "Win", "active": false, "children": [
          {"name": "Speed", "components": [{"type": "UiButton"}], "children": [
            {"name": "Off", "active": false, "components": [{"type": "UiButton"}]}]},
          {"name": "Multi", "components": [{"type": "UiButton"}]}]},)");
    EXPECT_FALSE(Get<UiButton>("Win/Speed").interactable) << "100 is more than 50";
    EXPECT_TRUE(Get<UiButton>("Win/Multi").interactable);
    // This button lies below the closed Speed holder but is inactive in its own right, and so
    // keeps its initial state, unlike its parent, which is hidden just by the panel.
    EXPECT_TRUE(Get<UiButton>("Win/Speed/Off").interactable) << "a button switched off itself is left alone";
}

TEST_F(IncrementalSystemTest, TheFirstShopCreatedIsTheInstance) {
    LoadShop();
    EXPECT_EQ(IncrementalSystem::Instance.Get(), &shop());
}

}  // namespace
}  // namespace shimmer
