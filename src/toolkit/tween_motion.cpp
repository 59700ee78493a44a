/*
 * Each component turns its step list into one sequence, appended in order so that a step begins
 * where the one before it ended. The start hooks and outside callers share the same building
 * methods.
 */
#include "toolkit/tween_motion.h"

#include "platform/tween/tween.h"

namespace shimmer {

// An empty list plays nothing: no sequence is made, so none lingers without a target
// to die with.

void AnimateObj::Start() {
    if (_AnimateAtStart) AnimateObject();
}

void AnimateObj::AnimateObject() {
    if (_Steps.empty()) return;
    TweenSequence sequence = Tween::NewSequence();
    for (const AnimStep& step : _Steps) {
        TweenHandle move = _MoveSpace == MoveSpace::World ? Tween::MoveTo(node(), step.pos, step.time)
                                                          : Tween::LocalMoveTo(node(), step.pos, step.time);
        // The ease shapes this step alone, so InOutSine slows the node at each position.
        sequence.Append(move.Easing(step._Ease));
    }
    // Set on the sequence, not a step: moves of 1 s and 2 s repeat as a 3 s round.
    if (_Loop) sequence.Loops(kEndless);
}

void RotateObj::Start() {
    if (_AnimateAtStart) AnimateObject();
}

void RotateObj::AnimateObject() {
    if (_Steps.empty()) return;
    TweenSequence sequence = Tween::NewSequence();
    for (const AnimStep& step : _Steps) {
        TweenHandle turn = _MoveSpace == MoveSpace::World ? Tween::RotateTo(node(), step.rot, step.time)
                                                          : Tween::LocalRotateTo(node(), step.rot, step.time);
        sequence.Append(turn.Easing(step._Ease));
    }
    if (_Loop) sequence.Loops(kEndless);
}

// Awake runs once per component, so enabling the node again does not replay the sequence.
void ScaleAnim::Awake() {
    if (_StartOnEnable) Animate();
}

void ScaleAnim::Animate() {
    if (scaleList.empty()) return;
    TweenSequence sequence = Tween::NewSequence();
    for (const ScaleAndTime& step : scaleList) sequence.Append(Tween::ScaleTo(node(), step.scale, step._Time));
    if (_Loop) sequence.Loops(kEndless);
}

}  // namespace shimmer
