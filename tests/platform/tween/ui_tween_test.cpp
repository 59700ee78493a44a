// Tweens of the interface's kinds: fill amount, the alphas of an image, a
// label and a group, and anchored positions; each eases like any tween and
// dies quietly with its widget.
#include <gtest/gtest.h>

#include <functional>

#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_fixture.h"
#include "platform/ui/ui_graphic.h"

namespace shimmer {
namespace {

// Loads a canvas with one node, W, that carries an image, a label and a group, and runs tweens on
// those widgets and on mesh materials. The table test reloads the scene for each case and looks
// widgets up by path whenever it starts or reads a tween. The other tests check that a material
// fade stays with one renderer and that destroying a widget ends its own tween alone.
class UiTweens : public test::UiTest {
protected:
    UiTweens() {
        Load(test::CanvasJson(R"({"name": "W", "components": [{"type": "UiRect", "anchoredPosition": [10, 20]},
            {"type": "UiImage", "fillAmount": 0}, {"type": "UiLabel"}, {"type": "UiGroup"}]})"));
    }
};

TEST_F(UiTweens, EachKindMovesItsOwnValueAlongTheEase) {
    struct Case {
        const char* what;
        std::function<TweenHandle(UiTweens&)> make;
        std::function<float(UiTweens&)> read;
        // The start is only used to work out the expected middle and is never written to the
        // widget, so it must agree with the scene's JSON or the widget's default.
        float start, end;
    };
    const Case cases[] = {
        {"fill", [](UiTweens& t) { return Tween::FillTo(t.Get<UiImage>("Canvas/W"), 1, 1); },
         [](UiTweens& t) { return t.Get<UiImage>("Canvas/W").fillAmount; }, 0, 1},
        {"image alpha", [](UiTweens& t) { return Tween::FadeTo(t.Get<UiImage>("Canvas/W"), 0, 1); },
         [](UiTweens& t) { return t.Get<UiImage>("Canvas/W").color.a; }, 1, 0},
        {"label alpha", [](UiTweens& t) { return Tween::FadeTo(t.Get<UiLabel>("Canvas/W"), 0, 1); },
         [](UiTweens& t) { return t.Get<UiLabel>("Canvas/W").color.a; }, 1, 0},
        {"group alpha", [](UiTweens& t) { return Tween::FadeTo(t.Get<UiGroup>("Canvas/W"), 0, 1); },
         [](UiTweens& t) { return t.Get<UiGroup>("Canvas/W").alpha; }, 1, 0},
        {"anchored x", [](UiTweens& t) { return Tween::AnchorMoveXTo(t.Rect("Canvas/W"), 110, 1); },
         [](UiTweens& t) { return t.Rect("Canvas/W").anchoredPosition.x; }, 10, 110},
        {"anchored position (its y)",
         [](UiTweens& t) { return Tween::AnchorMoveTo(t.Rect("Canvas/W"), {0, 120}, 1); },
         [](UiTweens& t) { return t.Rect("Canvas/W").anchoredPosition.y; }, 20, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scene puts every value back to its start. References from the previous load must
        // not be kept, which is why the cases fetch by path.
        Load(test::CanvasJson(R"({"name": "W", "components": [{"type": "UiRect", "anchoredPosition": [10, 20]},
            {"type": "UiImage", "fillAmount": 0}, {"type": "UiLabel"}, {"type": "UiGroup"}]})"));
        c.make(*this).Easing(Ease::Linear);
        RunFor(0.5);
        // The middle is allowed 3% of the range, as the frames need not add up to exactly half a
        // second: anchored x, going from 10 to 110, may read 57 to 63.
        EXPECT_NEAR(c.read(*this), c.start + (c.end - c.start) * 0.5f, std::abs(c.end - c.start) * 0.03f);
        // Runs to 1.1 s in all, past the one-second length, so the end value can be compared
        // without that slack.
        RunFor(0.6);
        EXPECT_FLOAT_EQ(c.read(*this), c.end);
    }
}

TEST_F(UiTweens, AMaterialFadeTouchesOnlyItsRenderersOwnCopy) {
    SceneNode* a = engine().CreateNode("A");
    SceneNode* b = engine().CreateNode("B");
    MeshRenderer* fading = a->AddComponent<MeshRenderer>();
    MeshRenderer* other = b->AddComponent<MeshRenderer>();
    Tween::FadeTo(*fading, 0.25f, 0.5f);
    RunFor(0.6);
    // Neither renderer was given a material here, so the one that fading now reports came from the
    // fade itself.
    EXPECT_FLOAT_EQ(fading->activeMaterial()->color.a, 0.25f);
    EXPECT_EQ(other->activeMaterial(), nullptr) << "the other renderer still draws with its shared material";
}

TEST_F(UiTweens, AWidgetDestroyedMidTweenEndsItQuietly) {
    TweenHandle fill = Tween::FillTo(Get<UiImage>("Canvas/W"), 1, 1);
    TweenHandle fade = Tween::FadeTo(Get<UiGroup>("Canvas/W"), 0, 1);
    RunFor(0.2);
    // Removes the image at once while its node and the group stay. Only 0.4 s of the one-second
    // tweens pass in total, so a stopped fill can't be one that simply ran out.
    engine().DestroyImmediate(Get<UiImage>("Canvas/W"));
    RunFor(0.2);
    EXPECT_FALSE(fill.IsPlaying());
    EXPECT_TRUE(fade.IsPlaying()) << "the other widget on the node goes on";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
}  // namespace shimmer
