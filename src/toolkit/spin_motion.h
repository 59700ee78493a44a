// Continuous motion on a node, driven by the scaled frame time (so all of it
// stands still while the time scale is 0): a spin about the node's own up axis,
// per-axis turning of its world angles, and a pendulum swing.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/scene_node.h"

namespace shimmer {

// Spins its node about the node's own up axis.
class Rotation : public Component {
public:
    static constexpr const char* kTypeName = "Rotation";

    float speed = 10;  // degrees per second

    void Update() override;

    template <class V>
    static void Fields(V& v) {
        v("speed", &Rotation::speed);
    }
};

// Turns its node's world Euler angles at a speed of their own on each axis.
class Rotator : public Component {
public:
    static constexpr const char* kTypeName = "Rotator";

    Vector3 _Speed{0.0f};  // degrees per second on each world Euler axis

    void Update() override;

    template <class V>
    static void Fields(V& v) {
        v("_Speed", &Rotator::_Speed);
    }
};

// Swings `pivot` about its local z axis: MaxAngleDeflection · sin(startTime · SpeedOfPendulum)
// degrees, startTime running on with the game clock. The period is 2π / SpeedOfPendulum
// seconds; startTime sets where in the swing it starts.
class HarmonicMotion : public Component {
public:
    static constexpr const char* kTypeName = "HarmonicMotion";

    float startTime = 0;            // the pendulum's own clock, in seconds
    float MaxAngleDeflection = 30;  // degrees
    float SpeedOfPendulum = 1;      // radians per second
    Ref<SceneNode> pivot;           // the node that swings (required)

    void Update() override;

    template <class V>
    static void Fields(V& v) {
        v("startTime", &HarmonicMotion::startTime);
        v("MaxAngleDeflection", &HarmonicMotion::MaxAngleDeflection);
        v("SpeedOfPendulum", &HarmonicMotion::SpeedOfPendulum);
        v("pivot", &HarmonicMotion::pivot);
    }

private:
    bool reported_ = false;  // a missing pivot is logged once, not every frame
};

}  // namespace shimmer
