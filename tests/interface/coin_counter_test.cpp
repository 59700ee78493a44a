// The coin counter: the money shown at creation and saved by UpdateCoins, a
// coin's flight from the play field (counted as it starts), the ring and box
// bursts from the pool, and the two count-ups, through a real prefs file.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "interface/interface_fixture.h"
#include "platform/core/time.h"
#include "platform/services/random.h"

namespace shimmer {
namespace {

// Covers how the interface's money counter is read, raised, animated and saved. Each test saves an
// amount if it needs one, loads the game scene, starts an animation and samples label texts, coin
// positions and pool counts while frames of a millisecond pass. The displayed text and the saved
// money are checked separately, because the animations differ: a collected coin and the score
// count-up save, while the ring, the box and the money count-up leave the store alone. Saved money
// must be set before the scene is loaded, since the counter reads it at creation.
class CoinCounterTest : public test::InterfaceTest {
protected:
    // Runs a count-up routine to its end, sampling the text each frame; returns
    // the texts seen (successive repeats folded) and sets `seconds` to how long it ran.
    std::vector<std::string> RunCountUp(Routine routine, UiLabel& label, double& seconds) {
        // The list starts with the text from before the routine, so an expected sequence begins
        // with the old label, such as "x" or "-".
        std::vector<std::string> seen{label.text};
        const double start = engine().gameTime();
        const RoutineHandle h = ui().StartRoutine(std::move(routine));
        auto note = [&] {
            if (seen.back() != label.text) seen.push_back(label.text);
        };
        // A routine runs up to its first wait inside StartRoutine, so a text written there is
        // noted before a frame passes.
        note();
        // The limit of 30 s of game time makes a routine that does not end show up as a wrong
        // result instead of a hang.
        while (ui().IsRoutineRunning(h) && engine().gameTime() - start < 30) {
            Frames(1);
            note();
        }
        seconds = engine().gameTime() - start;
        return seen;
    }
    static std::vector<std::string> Steps(int from, int to, int by, int last) {
        std::vector<std::string> out;
        // Values stay below `to`, and `last` is added once after them: Steps(100, 125, 2, 125)
        // gives 100, 102 up to 124, then 125, so an uneven final step is not doubled.
        for (int v = from; v < to; v += by) out.push_back(std::to_string(v));
        out.push_back(std::to_string(last));
        return out;
    }
};

TEST_F(CoinCounterTest, TheCounterShowsTheSavedMoneyAndUpdateCoinsSavesIt) {
    Prefs::SetInt(DataStrings::_Money, 1234);
    LoadGame();
    EXPECT_EQ(counter().text, "1234");
    ui().UpdateCoins(77);
    EXPECT_EQ(counter().text, "77");
    EXPECT_EQ(money(), 77);
    // The store is a real file: a new engine on the same save folder reads it back.
    EngineDesc desc;
    desc.assetsDir = assets_.path();
    Remake(desc);
    EXPECT_EQ(Prefs::GetInt(DataStrings::_Money, 0), 77);
}

TEST_F(CoinCounterTest, ACollectedCoinIsCountedAtOnceAndFliesBackToThePool) {
    struct Case {
        const char* counter;
        int shown;
    };
    // Text that is no int counts as 0, so "abc", "" and the too large "2147483648" all show 1.
    // Spaces around a number are accepted, and INT_MAX stays as it is instead of wrapping to a
    // negative amount.
    const Case cases[] = {
        {"41", 42}, {"abc", 1}, {"", 1}, {" 9 ", 10}, {"-3", -2}, {"2147483648", 1}, {"2147483647", INT_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        LoadGame();
        counter().text = c.counter;
        ui().AnimateCoinInGP(Vector3(0, 0, 0));
        EXPECT_EQ(counter().text, std::to_string(c.shown));
        EXPECT_EQ(money(), c.shown) << "saved when the flight starts";
    }
}

TEST_F(CoinCounterTest, TheFlightEndsAtTheIconAndTheCoinIsBackAfterATenthMore) {
    LoadGame();
    SceneNode& coinTemplate = *ui()._CoinAnimObj;
    const Vector3 start = Camera::main()->WorldToScreenPoint(Vector3(1, 2, 0));
    ui().AnimateCoinInGP(Vector3(1, 2, 0));
    ASSERT_EQ(Flying(coinTemplate), 1);
    SceneNode* coin = nullptr;
    // The loop keeps the pool's last child, which is the flying coin.
    for (size_t i = 0; i < Node("Canvas/UIPool").ChildCount(); ++i) coin = Node("Canvas/UIPool").GetChild(i);
    ASSERT_NE(coin, nullptr);
    EXPECT_NEAR(coin->position().x, start.x, 1.0f);
    EXPECT_NEAR(coin->position().y, start.y, 1.0f);

    // The flight takes 0.5 s and the coin returns at 1.1 × 0.5 = 0.55 s. This stop at 0.51 s finds
    // it landed but still out, and the 0.05 s run further down passes the return.
    RunFor(0.5 + 0.01);  // _CoinAnimateTime
    const ScreenRect icon = Rect("Canvas/CoinsImg").screenRect();
    // The screen rectangle helper places y by one minus the pivot; with a centred pivot it is the centre.
    EXPECT_NEAR(coin->position().x, icon.x + icon.width / 2, 0.5f);
    EXPECT_NEAR(coin->position().y, icon.y + icon.height / 2, 0.5f);
    EXPECT_EQ(coin->position().z, 0.0f);
    EXPECT_EQ(Flying(coinTemplate), 1) << "kept out until 1.1 times the flight time";
    RunFor(0.05);
    EXPECT_EQ(Flying(coinTemplate), 0);

    // A second coin takes the kept instance: no new node.
    ui().AnimateCoinInGP(Vector3(0, 0, 0));
    EXPECT_EQ(pool().InstanceCount(coinTemplate), 1);
}

TEST_F(CoinCounterTest, ACoinVibratesOnlyWithVibrationOn) {
    for (bool on : {false, true}) {
        LoadGame();
        MarkHaptics();
        sound()._Vibration = on;
        ui().AnimateCoinInGP(Vector3(0));
        EXPECT_EQ(LightImpacts(), on ? 1 : 0);
    }
}

TEST_F(CoinCounterTest, TheRingBurstsTwentyCoinsThatLeaveOneAfterAnother) {
    LoadGame();
    SceneNode& coinTemplate = *ui()._CoinAnimObj;
    counter().text = "5";
    // This copies the generator before the burst. Drawing twenty radii from the copy must bring it
    // to the same state as the real one, so a draw too many or too few shows in the next number.
    RandomStream expected = Random::Stream();
    const Vector3 start(100, 200, 0), target(400, 900, 0);
    ui().StartRoutine(ui().AnimateCoins(start, target));
    EXPECT_EQ(Flying(coinTemplate), 0) << "the ring waits for the next frame";
    Frames(1);
    EXPECT_EQ(Flying(coinTemplate), 20);
    for (int i = 0; i < 20; ++i) expected.Range(50.0f, 100.0f);
    EXPECT_EQ(Random::NextU32(), expected.NextU32()) << "one radius drawn per coin, no more";

    // Children of the pool, in spawn order.
    std::vector<SceneNode*> coins;
    for (size_t i = 0; i < Node("Canvas/UIPool").ChildCount(); ++i) coins.push_back(Node("Canvas/UIPool").GetChild(i));
    ASSERT_EQ(coins.size(), 20u);
    RunFor(0.2);
    for (SceneNode* c : coins) {
        const float r = glm::length(Vector2(c->position()) - Vector2(start));
        EXPECT_GT(r, 20.0f) << "out on the ring";
    }
    // The last coin starts 19 × 0.03 s after the first, which starts 0.22 s after the ring.
    RunFor(0.03 + 18 * 0.03 - 0.02);
    EXPECT_GT(glm::length(Vector2(coins.back()->position()) - Vector2(start)), 20.0f) << "still on the ring";
    EXPECT_NEAR(coins.front()->position().x, target.x, 0.5f) << "the first has landed";
    RunFor(0.04);
    const float fromStart = glm::length(Vector2(coins.back()->position()) - Vector2(start));
    // Start and target lie about 760 apart, so a distance below 100 means the coin has barely
    // begun its flight.
    EXPECT_LT(fromStart, 100.0f) << "set back to the start, just left";
    RunFor(0.5);
    EXPECT_NEAR(coins.back()->position().x, target.x, 0.5f);
    EXPECT_NEAR(coins.back()->position().y, target.y, 0.5f);
    EXPECT_EQ(counter().text, "5") << "the ring changes no money";
    RunFor(1.0);
    EXPECT_EQ(Flying(coinTemplate), 0) << "all back after the flight time plus one second";
}

TEST_F(CoinCounterTest, TheBoxBurstsTenCoinsOnePerFrameAndThenShowsTheAmount) {
    Prefs::SetInt(DataStrings::_Money, 10);
    LoadGame();
    SceneNode& boxCoin = *ui()._3DCoinPrefab;
    ui().StartRoutine(ui().AnimateMysteryBoxCoin(Vector3(270, 480, 0), 15));
    EXPECT_EQ(Flying(boxCoin), 1) << "the first coin in the start call";
    // Counting begins at 2 because the first coin came out in the start call; nine more frames
    // bring the tenth.
    for (int frame = 2; frame <= 10; ++frame) {
        Frames(1);
        EXPECT_EQ(Flying(boxCoin), frame);
    }
    EXPECT_EQ(counter().text, "10");
    // One frame after the tenth coin the label becomes 10 + 15 = 25.
    Frames(1);
    EXPECT_EQ(counter().text, "25");
    EXPECT_EQ(money(), 10) << "the box's amount is shown, not saved";
    RunFor(0.75);
    EXPECT_EQ(Flying(boxCoin), 0);
}

TEST_F(CoinCounterTest, MoneyIncreaseCountsUpInTenthsWithoutSaving) {
    struct Case {
        const char* name;
        const char* from;
        float extra;
        std::vector<std::string> texts;
        int waits;
    };
    // The step is a tenth of the amount without its fraction, but at least 1. For 25 it is 2:
    // twelve steps reach 124 and a thirteenth, shortened, ends at 125. For 2.5 two steps of 1 are
    // made and the remaining 0.5 is dropped. At the top of the range the text stops at 2147483647,
    // yet the five waits and vibrations still happen.
    const Case cases[] = {
        {"25 in steps of 2", "100", 25, Steps(100, 125, 2, 125), 13},
        {"5 in steps raised to 1", "100", 5, Steps(100, 105, 1, 105), 5},
        {"0 ends at once", "100", 0, {"100"}, 0},
        {"a remainder below 1 is left out", "100", 2.5f, {"100", "101", "102"}, 2},
        {"not a number counts from 0", "x", 3, {"x", "0", "1", "2", "3"}, 3},
        {"the top of the range holds", "2147483646", 5, {"2147483646", "2147483647"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The saved 9 differs from the text set below, so a count-up that saved its result would
        // be noticed.
        Prefs::SetInt(DataStrings::_Money, 9);
        LoadGame();
        counter().text = c.from;
        sound()._Vibration = true;
        MarkHaptics();
        double seconds = 0;
        EXPECT_EQ(RunCountUp(ui().AnimateMoneyIncrease(c.extra), counter(), seconds), c.texts);
        EXPECT_NEAR(seconds, c.waits * 0.1, 0.02) << "one 0.1 s wait per step";
        EXPECT_EQ(LightImpacts(), c.waits) << "a light vibration per step";
        EXPECT_EQ(money(), 9);
    }
}

TEST_F(CoinCounterTest, ScoreIncreaseCountsTheTotalFromZeroAndSavesItAsTheMoney) {
    struct Case {
        const char* name;
        float extra;
        std::vector<std::string> texts;
        int saved;
    };
    // The count starts at 0 and not at the saved 999, and the result replaces that amount instead
    // of being added. Zero is the exception that leaves 999 in place; 3.5 is saved as 3, and -4 is
    // saved although just "0" was shown.
    const Case cases[] = {
        {"25 replaces what was saved", 25, [] {
             std::vector<std::string> t{"-"};
             for (int v = 0; v < 25; v += 2) t.push_back(std::to_string(v));
             t.push_back("25");
             return t;
         }(), 25},
        {"0 shows 0 and saves nothing", 0, {"-", "0"}, 999},
        {"a fractional amount ends below 1 and saves the whole part", 3.5f, {"-", "0", "1", "2", "3"}, 3},
        {"a negative amount shows 0 and saves its whole part", -4.0f, {"-", "0"}, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs::SetInt(DataStrings::_Money, 999);
        LoadGame();
        double seconds = 0;
        EXPECT_EQ(RunCountUp(ui().AnimateScoreIncrease(c.extra), total(), seconds), c.texts);
        EXPECT_EQ(money(), c.saved);
        EXPECT_EQ(counter().text, "999") << "the counter itself is not touched";
    }
}

}  // namespace
}  // namespace shimmer
