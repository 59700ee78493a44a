// Shared by the tween tests: an engine with frames of 1/8 s (exact in binary,
// so times add up without rounding), and a small target kind of our own that
// shows how a kind joins the tweens through a TweenProperty.
#pragma once

#include <gtest/gtest.h>

#include "platform/core/scene_node.h"
#include "platform/core/serialize.h"
#include "platform/tween/tween.h"
#include "platform/tween/tween_system.h"
#include "support/engine_fixture.h"

namespace shimmer::test {

// A component with an opacity, standing in for the interface kinds.
class Fader : public Component {
public:
    static constexpr const char* kTypeName = "TestFader";
    float alpha = 1.0f;
    template <class V>
    static void Fields(V& v) {
        v("alpha", &Fader::alpha);
    }
};

inline constexpr TweenProperty<float> kFaderAlpha{
    [](Object& o) { return static_cast<Fader&>(o).alpha; },
    [](Object& o, const float& a) { static_cast<Fader&>(o).alpha = a; },
};

inline TweenHandle FadeTo(Fader& f, float to, float seconds) { return Tween::To(f, kFaderAlpha, to, seconds); }

class TweenTest : public EngineTest {
protected:
    static constexpr double kFrame = 0.125;
    TweenTest() : EngineTest(kFrame) {
        RegisterComponent<Fader>();
        node = engine().CreateNode("target");
        fader = node->AddComponent<Fader>();
    }
    TweenSystem& tweens() { return *engine().GetSystem<TweenSystem>(); }
    // Steps until `seconds` of game time have passed (whole frames).
    void Seconds(double seconds) { Frames(static_cast<int>(seconds / kFrame + 0.5)); }

    SceneNode* node;
    Fader* fader;
};

}  // namespace shimmer::test
