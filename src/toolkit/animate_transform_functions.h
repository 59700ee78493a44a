// Designer operations on scene nodes, reached through stored calls and
// interface controls: animate a node's position, rotation or scale over a time
// with a named easing curve, move it by an offset, set its transform or active
// flag at once, copy a node with a random offset, destroy a node after a delay,
// and fire an animation trigger.
//
// One node has at most one position, one rotation and one scale animation
// recorded at a time: starting another of the same node and property stops the
// recorded one first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/anim/animation_curve.h"
#include "platform/anim/animator.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/core/scene_node.h"

namespace shimmer {

enum class TransformTypes : int32_t { Position = 0, Rotation = 1, Scale = 2 };
// The space in which an animation's start and destination are given.
enum class AnimAxis : int32_t { Local = 0, World = 1 };

template <>
struct EnumNames<TransformTypes> {
    static constexpr std::pair<TransformTypes, const char*> entries[] = {
        {TransformTypes::Position, "Position"},
        {TransformTypes::Rotation, "Rotation"},
        {TransformTypes::Scale, "Scale"},
    };
};

template <>
struct EnumNames<AnimAxis> {
    static constexpr std::pair<AnimAxis, const char*> entries[] = {
        {AnimAxis::Local, "Local"},
        {AnimAxis::World, "World"},
    };
};

// A curve animations ask for by name.
struct AnimEasingCurve {
    std::string animEasingCurveName;
    AnimationCurve animEasingCurve;

    template <class V>
    static void Fields(V& v) {
        v("animEasingCurveName", &AnimEasingCurve::animEasingCurveName);
        v("animEasingCurve", &AnimEasingCurve::animEasingCurve);
    }
};

// One recorded animation.
struct AnimatingTransformCoroutine {
    Ref<SceneNode> animatingTransform;
    TransformTypes transformType = TransformTypes::Position;
    RoutineHandle coroutine;
};

class AnimateTransformFunctions : public Component {
public:
    static constexpr const char* kTypeName = "AnimateTransformFunctions";

    std::vector<AnimEasingCurve> animEasingCurves;
    // Run time: the animations in the order they were started.
    std::vector<AnimatingTransformCoroutine> animatingTransformCoroutines;

    // Animates the local position from where it is to there plus `amount`.
    void Translate(Ref<SceneNode> transformToAnimate, Vector3 amount, float time, std::string easing);
    // Starts an animation, replacing the recorded one of the same node and property.
    // Its first frame step runs inside this call.
    void AnimateTransform(Ref<SceneNode> transformToAnimate, Vector3 start, Vector3 destination, float time,
                          TransformTypes whichTransform, AnimAxis animAxis, std::string easing);
    // Stops the recorded animation of that node and property, if there is one.
    void StopAnimation(Ref<SceneNode> transformToAnimate, TransformTypes whichTransform);
    // Stops every animation and every other routine of this component.
    void StopCoroutines();
    void SetPosition(Ref<SceneNode> trans, Vector3 pos);
    void SetRotation(Ref<SceneNode> trans, Vector3 rot);
    void SetLocalScale(Ref<SceneNode> trans, Vector3 scale);
    void SetActive(Ref<SceneNode> trans, bool active);
    // A copy of `objToCopy` under the parent of `reference`, at that parent's world
    // position plus a random x and y within ±posOffset and exactly posOffset.z, turned
    // to the reference's world angles plus `rotOffset`. The copy is the parent's last
    // child, so it draws over its siblings.
    void InstantiateObejct(Ref<SceneNode> objToCopy, Ref<SceneNode> reference, Vector3 posOffset, Vector3 rotOffset);
    // Destroys the node `delay` seconds of game time later.
    void DestroyObj(Ref<SceneNode> obj, float delay);
    // Sets the trigger `name` on `anim` when `isTrigger`; otherwise nothing.
    void PlayAnim(Ref<Animator> anim, std::string name, bool isTrigger);

    template <class V>
    static void Fields(V& v) {
        v("animEasingCurves", &AnimateTransformFunctions::animEasingCurves, Limit{0, 256});
        v.Method("Translate", &AnimateTransformFunctions::Translate);
        v.Method("AnimateTransform", &AnimateTransformFunctions::AnimateTransform);
        v.Method("StopAnimation", &AnimateTransformFunctions::StopAnimation);
        v.Method("StopCoroutines", &AnimateTransformFunctions::StopCoroutines);
        v.Method("SetPosition", &AnimateTransformFunctions::SetPosition);
        v.Method("SetRotation", &AnimateTransformFunctions::SetRotation);
        v.Method("SetLocalScale", &AnimateTransformFunctions::SetLocalScale);
        v.Method("SetActive", &AnimateTransformFunctions::SetActive);
        v.Method("InstantiateObejct", &AnimateTransformFunctions::InstantiateObejct);
        v.Method("DestroyObj", &AnimateTransformFunctions::DestroyObj);
        v.Method("PlayAnim", &AnimateTransformFunctions::PlayAnim);
    }

private:
    Routine AnimateTransformCoroutine(Ref<SceneNode> transformToAnimate, Vector3 start, Vector3 destination,
                                      float time, TransformTypes whichTransform, AnimAxis animAxis,
                                      std::string easing);
    // A temporary node holding `instantiatePosRotOrScale` as a world value (a local
    // scale for Scale), moved under the parent of `transformToAnimate` with its world
    // transform kept, and destroyed at the end of the frame.
    SceneNode* InstantiateTransform(SceneNode& transformToAnimate, Vector3 instantiatePosRotOrScale,
                                    TransformTypes whichTransform);
};

}  // namespace shimmer
