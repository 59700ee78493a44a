/*
 * Animates a node's local position, rotation or scale in a routine, and also sets, copies and
 * destroys nodes directly. Translate feeds AnimateTransform, which stops the recorded animation of
 * the same node and property, starts the routine and records its handle. The routine brings
 * world-space ends into the parent's space, then moves the node one step a frame along the named
 * curve. The list of records ties these together: StopAnimation finds a routine through it, and a
 * routine that reaches its end removes its own record the same way.
 */
#include "toolkit/animate_transform_functions.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/services/random.h"

namespace shimmer {

// The start is read at the call, so a move asked for halfway through another goes on from there: a
// node at x 3 with an amount of 2 ends at 5, provided its curve ends at 1.
void AnimateTransformFunctions::Translate(Ref<SceneNode> transformToAnimate, Vector3 amount, float time,
                                          std::string easing) {
    if (!transformToAnimate) return;
    const Vector3 p = transformToAnimate->localPosition();
    AnimateTransform(transformToAnimate, p, p + amount, time, TransformTypes::Position, AnimAxis::Local,
                     std::move(easing));
}

void AnimateTransformFunctions::AnimateTransform(Ref<SceneNode> transformToAnimate, Vector3 start,
                                                 Vector3 destination, float time, TransformTypes whichTransform,
                                                 AnimAxis animAxis, std::string easing) {
    // Comes first because StopAnimation removes only the first match; a second record of the same
    // node and property would be out of its reach.
    StopAnimation(transformToAnimate, whichTransform);
    const RoutineHandle handle = StartRoutine(AnimateTransformCoroutine(
        transformToAnimate, start, destination, time, whichTransform, animAxis, std::move(easing)));
    // Recorded even when the routine has already ended in its first step: the record
    // stays until a stop, a replacement or StopCoroutines removes it.
    animatingTransformCoroutines.push_back({transformToAnimate, whichTransform, handle});
}

void AnimateTransformFunctions::StopAnimation(Ref<SceneNode> transformToAnimate, TransformTypes whichTransform) {
    for (auto it = animatingTransformCoroutines.begin(); it != animatingTransformCoroutines.end(); ++it) {
        if (it->animatingTransform == transformToAnimate && it->transformType == whichTransform) {
            const RoutineHandle handle = it->coroutine;
            animatingTransformCoroutines.erase(it);
            StopRoutine(handle);
            return;
        }
    }
}

void AnimateTransformFunctions::StopCoroutines() {
    animatingTransformCoroutines.clear();
    StopAllRoutines();
}

// A position animation of the node is not stopped here and overwrites this value on its next step;
// call StopAnimation first if the value is to last.
void AnimateTransformFunctions::SetPosition(Ref<SceneNode> trans, Vector3 pos) {
    if (trans) trans->SetLocalPosition(pos);
}

void AnimateTransformFunctions::SetRotation(Ref<SceneNode> trans, Vector3 rot) {
    if (trans) trans->SetLocalRotation(EulerToQuaternion(rot));
}

void AnimateTransformFunctions::SetLocalScale(Ref<SceneNode> trans, Vector3 scale) {
    if (trans) trans->SetLocalScale(scale);
}

void AnimateTransformFunctions::SetActive(Ref<SceneNode> trans, bool active) {
    if (trans) trans->SetActive(active);
}

void AnimateTransformFunctions::InstantiateObejct(Ref<SceneNode> objToCopy, Ref<SceneNode> reference,
                                                  Vector3 posOffset, Vector3 rotOffset) {
    if (!objToCopy || !reference) return;
    // x first, then y: the order of the draws is part of a seeded run.
    const float dx = Random::Range(-posOffset.x, posOffset.x);
    const float dy = Random::Range(-posOffset.y, posOffset.y);
    SceneNode* parent = reference->parent();
    // A reference at the top of the scene has the scene itself as its parent: its origin.
    const Vector3 p = parent ? parent->position() : Vector3(0.0f);
    // Added angle by angle: a reference at 30 degrees about z with an offset of 15 gives 45.
    const Vector3 angles = reference->eulerAngles() + rotOffset;
    SceneNode* copy = Instantiate(*objToCopy, parent);
    if (!copy) return;
    // World values, set once the copy has its parent, so the place Instantiate gave it is
    // replaced. With the parent at x 100 and posOffset.x at 10, the copy lands between 90 and 110.
    copy->SetPosition(p + Vector3(dx, dy, posOffset.z));
    copy->SetRotation(EulerToQuaternion(angles));
}

void AnimateTransformFunctions::DestroyObj(Ref<SceneNode> obj, float delay) {
    if (obj) Destroy(*obj, delay);
}

void AnimateTransformFunctions::PlayAnim(Ref<Animator> anim, std::string name, bool isTrigger) {
    if (isTrigger && anim) anim->SetTrigger(std::move(name));
}

// The node hierarchy does the conversion: the value is set first and the node parented after, so
// the local value read back is the world value seen from that parent. Under an unturned, unscaled
// parent at x 10, a world x of 12 reads back as 2.
SceneNode* AnimateTransformFunctions::InstantiateTransform(SceneNode& transformToAnimate,
                                                           Vector3 instantiatePosRotOrScale,
                                                           TransformTypes whichTransform) {
    SceneNode* temp = Engine::Current().CreateNode("AnimateTransformTemp");
    Destroy(*temp);  // at the end of this frame
    switch (whichTransform) {
        case TransformTypes::Scale: temp->SetLocalScale(instantiatePosRotOrScale); break;
        case TransformTypes::Rotation: temp->SetRotation(EulerToQuaternion(instantiatePosRotOrScale)); break;
        case TransformTypes::Position: temp->SetPosition(instantiatePosRotOrScale); break;
    }
    temp->SetParent(transformToAnimate.parent(), true);
    return temp;
}

// The parameters are taken by value because the routine outlives the call that started it.
Routine AnimateTransformFunctions::AnimateTransformCoroutine(Ref<SceneNode> transformToAnimate, Vector3 start,
                                                             Vector3 destination, float time,
                                                             TransformTypes whichTransform, AnimAxis animAxis,
                                                             std::string easing) {
    // Set-up.
    if (animAxis == AnimAxis::World) {
        if (!transformToAnimate) co_return;
        for (Vector3* v : {&start, &destination}) {
            SceneNode* temp = InstantiateTransform(*transformToAnimate, *v, whichTransform);
            switch (whichTransform) {
                case TransformTypes::Position: *v = temp->localPosition(); break;
                case TransformTypes::Rotation: *v = temp->localEulerAngles(); break;
                case TransformTypes::Scale: *v = temp->localScale(); break;
            }
        }
    }
    // A copy: the designer's list may change while the animation runs.
    const AnimationCurve* found = nullptr;
    for (const AnimEasingCurve& c : animEasingCurves)
        if (c.animEasingCurveName == easing) {
            found = &c.animEasingCurve;
            break;
        }
    const bool hasCurve = found != nullptr;
    const AnimationCurve curve = hasCurve ? *found : AnimationCurve();
    float progress = 0;
    // Both ends are turned into rotations first, so 370 degrees turns as 10 would.
    const Quaternion startRotation = EulerToQuaternion(start);
    const Quaternion destinationRotation = EulerToQuaternion(destination);

    for (;;) {
        // Tested at the top, so the step that reaches 1 is shown for a frame before the record
        // goes. With a time of 0.5 and frames of 0.25 seconds, progress is 0.5 in the starting
        // call and 1 on the next frame, and the frame after that ends the routine.
        if (!(progress < 1)) {
            StopAnimation(transformToAnimate, whichTransform);
            co_return;
        }
        // A missing curve or a destroyed node ends the animation quietly; its record stays.
        if (!hasCurve) co_return;
        // Resolved again after each wait, since the node can be destroyed between frames.
        SceneNode* n = transformToAnimate.Get();
        if (!n) co_return;
        // A time of 0 gives an infinite step, and with a frame time of 0 not a number:
        // both land on 1, the destination.
        progress = std::min(1.0f, progress + (1.0f / time) * Time::deltaTime());
        const float e = curve.Evaluate(progress);
        // Position and scale stay between their ends even where the curve overshoots: 1.2 on a
        // move from 0 to 10 gives 10, not 12. Rotation is passed the unclamped value.
        const float t = std::clamp(e, 0.0f, 1.0f);
        switch (whichTransform) {
            case TransformTypes::Position: n->SetLocalPosition(start + (destination - start) * t); break;
            case TransformTypes::Rotation: n->SetLocalRotation(NlerpRotation(startRotation, destinationRotation, e)); break;
            case TransformTypes::Scale: n->SetLocalScale(start + (destination - start) * t); break;
        }
        co_await NextFrame();
    }
}

}  // namespace shimmer
