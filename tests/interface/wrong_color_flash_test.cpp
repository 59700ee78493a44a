// The wrong-colour flash: loops started once per flash, the deadline pushed by
// each event, off on the first frame at or after it; and the one-second switch-off.
#include <gtest/gtest.h>

#include "interface/interface_fixture.h"
#include "platform/core/time.h"
#include "platform/tween/tween.h"

namespace shimmer {
namespace {

// These tests raise wrong-colour events on a loaded game scene and watch the overlay's images on
// the game clock. The first event switches the overlay on and starts the fading loops; a later one
// during the flash only moves the moment at which it ends. Once that moment is reached the overlay
// is hidden and the loops stop. The last test covers a separate helper that switches a node off
// after a second.
class WrongColorFlashTest : public test::InterfaceTest {
protected:
    SceneNode& overlay() { return Node("Canvas/Flash"); }
    UiImage& image(const char* name) { return Get<UiImage>(std::string("Canvas/Flash/") + name); }
};

TEST_F(WrongColorFlashTest, CreationTakesTheOverlayImagesInChildOrder) {
    LoadGame();
    ASSERT_EQ(ui().colorEffectImgs.size(), 2u);
    EXPECT_EQ(ui().colorEffectImgs[0].Get(), &image("A"));
    EXPECT_EQ(ui().colorEffectImgs[1].Get(), &image("B"));
    // The fade's upper alpha is taken from the first overlay image as authored, and the loops
    // later climb back to it.
    EXPECT_FLOAT_EQ(ui().defaultFade, 0.6f);
    EXPECT_FALSE(ui().effectActive);
}

TEST_F(WrongColorFlashTest, ASecondEventOnlyPushesTheDeadline) {
    LoadGame();
    const double first = engine().gameTime();
    ui().OnWrongColorCollected();
    EXPECT_TRUE(ui().effectActive);
    EXPECT_TRUE(overlay().activeSelf());
    RunFor(0.03);
    const float alphaBefore = image("A").color.a;
    const int tweens = Tween::PlayingCount();
    EXPECT_GT(alphaBefore, 0.0f) << "the first fade is under way";
    ui().OnWrongColorCollected();
    Frames(1);
    EXPECT_EQ(Tween::PlayingCount(), tweens) << "the loops are not started again";
    EXPECT_GE(image("A").color.a, alphaBefore) << "and not restarted from 0";
    // The deadline counts from the second event, which came before the last frame moved the clock
    // on. That one frame is taken off again before the 0.05 s is added.
    EXPECT_FLOAT_EQ(ui()._LastEffectTime, static_cast<float>(engine().gameTime() - kFrame) + 0.05f);

    // Hidden on the first frame at or after 0.05 s past the second event.
    double hiddenAt = -1;
    // The search ends at 0.2 s. An overlay that never hides leaves hiddenAt at -1 and fails the
    // next check instead of looping forever.
    while (engine().gameTime() - first < 0.2) {
        Frames(1);
        if (!overlay().activeSelf()) {
            hiddenAt = engine().gameTime() - first;
            break;
        }
    }
    // The second event comes 0.03 s after the first and adds 0.05 s, which makes 0.08. Both
    // moments fall on frames, hence the allowance of two.
    EXPECT_NEAR(hiddenAt, 0.08, 2 * kFrame);
    EXPECT_FALSE(ui().effectActive);
    const float kept = image("B").color.a;
    RunFor(0.2);
    EXPECT_EQ(image("B").color.a, kept) << "the loops ended; the images keep their alpha";
}

TEST_F(WrongColorFlashTest, TheFlashLoopsBetweenTheAuthoredAlphaAndZero) {
    // A longer effect time keeps the deadline well ahead, so the fade has room to reach both of
    // its ends.
    LoadGame(R"(, "_EffectTime": 0.5)");
    ui().OnWrongColorCollected();
    for (int i = 0; i < 3; ++i) ui().OnWrongColorCollected();
    float highest = 0, lowest = 1;
    for (int frame = 0; frame < 1400; ++frame) {
        Frames(1);
        if (frame % 50 == 0) ui().OnWrongColorCollected();  // keep it on
        highest = std::max(highest, image("A").color.a);
        // The first fade starts from alpha 0, so the lowest value is gathered only after frame
        // 600. Counting earlier frames would pass without the loop ever coming back down.
        if (frame > 600) lowest = std::min(lowest, image("A").color.a);
    }
    EXPECT_NEAR(highest, 0.6f, 0.01f) << "up to the first image's authored alpha";
    EXPECT_NEAR(lowest, 0.0f, 0.01f) << "down to 0 again in the second loop";
}

TEST_F(WrongColorFlashTest, TurnOffAfterTimeWaitsOneSecondOfGameClock) {
    LoadGame();
    SceneNode& total = Node("Canvas/Total");
    ui().TurnOffAfterTime(Ref<SceneNode>(&total));
    // The two waits sit on either side of one second: still on at 0.99 s, off by 1.01 s.
    RunFor(0.99);
    EXPECT_TRUE(total.activeSelf());
    RunFor(0.02);
    EXPECT_FALSE(total.activeSelf());
}

}  // namespace
}  // namespace shimmer
