/*
 * Per-frame motion: the two spinners add a step to the node's current rotation, while the pendulum
 * computes its angle afresh from its own clock.
 */
#include "toolkit/spin_motion.h"

#include <cmath>

#include "platform/core/time.h"
#include "platform/services/log.h"

namespace shimmer {

void Rotation::Update() {
    // Multiplying on the right turns about the node's own axis, not the parent's.
    SceneNode& n = node();
    n.SetLocalRotation(n.localRotation() * EulerToQuaternion({0, speed * Time::deltaTime(), 0}));
}

void Rotator::Update() {
    SceneNode& n = node();
    n.SetEulerAngles(n.eulerAngles() + _Speed * Time::deltaTime());
}

void HarmonicMotion::Update() {
    SceneNode* swinging = pivot.Get();
    if (!swinging) {
        if (!reported_) Log::Error("HarmonicMotion on \"" + node().PathName() + "\": pivot is not set; nothing swings");
        reported_ = true;
        return;
    }
    const float angle = MaxAngleDeflection * std::sin(startTime * SpeedOfPendulum);
    // Sets local x and y to 0, replacing other tilt on the pivot.
    swinging->SetLocalEulerAngles({0, 0, angle});
    // Advanced after use, so the first swing frame shows startTime as set.
    startTime += Time::deltaTime();
}

}  // namespace shimmer
