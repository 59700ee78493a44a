// Scripted tween sequences on a node: moves, turns and scale changes played
// one after another, once or looping forever. Each call builds and plays a new
// sequence, which then belongs to the tweening system: the components keep no
// handle to it, and a second call runs beside the first. A sequence dies with
// its node.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/tween/ease.h"

namespace shimmer {

// The space the targets of AnimateObj and RotateObj are given in.
enum class MoveSpace : int32_t { Local = 0, World = 1 };

template <>
struct EnumNames<MoveSpace> {
    static constexpr std::pair<MoveSpace, const char*> entries[] = {
        {MoveSpace::Local, "Local"},
        {MoveSpace::World, "World"},
    };
};

// Moves its node through the positions of `_Steps`.
class AnimateObj : public Component {
public:
    static constexpr const char* kTypeName = "AnimateObj";

    struct AnimStep {
        Ease _Ease = Ease::InOutSine;
        float time = 0;     // seconds
        Vector3 pos{0.0f};  // target position

        template <class V>
        static void Fields(V& v) {
            v("_Ease", &AnimStep::_Ease);
            v("time", &AnimStep::time);
            v("pos", &AnimStep::pos);
        }
    };

    MoveSpace _MoveSpace = MoveSpace::Local;
    bool _AnimateAtStart = true;
    bool _Loop = true;
    std::vector<AnimStep> _Steps;

    void Start() override;
    // Builds and plays the sequence of `_Steps` (repeating forever with `_Loop`).
    void AnimateObject();

    template <class V>
    static void Fields(V& v) {
        v("_MoveSpace", &AnimateObj::_MoveSpace);
        v("_AnimateAtStart", &AnimateObj::_AnimateAtStart);
        v("_Loop", &AnimateObj::_Loop);
        v("_Steps", &AnimateObj::_Steps, Limit{0, 256});
        v.Method("AnimateObject", &AnimateObj::AnimateObject);
    }
};

// Turns its node through the orientations of `_Steps`, each the shortest way.
class RotateObj : public Component {
public:
    static constexpr const char* kTypeName = "RotateObj";

    struct AnimStep {
        Ease _Ease = Ease::InOutSine;
        float time = 0;     // seconds
        Vector3 rot{0.0f};  // target Euler angles, degrees

        template <class V>
        static void Fields(V& v) {
            v("_Ease", &AnimStep::_Ease);
            v("time", &AnimStep::time);
            v("rot", &AnimStep::rot);
        }
    };

    MoveSpace _MoveSpace = MoveSpace::Local;
    bool _AnimateAtStart = true;
    bool _Loop = true;
    std::vector<AnimStep> _Steps;

    void Start() override;
    // Builds and plays the sequence of `_Steps` (repeating forever with `_Loop`).
    void AnimateObject();

    template <class V>
    static void Fields(V& v) {
        v("_MoveSpace", &RotateObj::_MoveSpace);
        v("_AnimateAtStart", &RotateObj::_AnimateAtStart);
        v("_Loop", &RotateObj::_Loop);
        v("_Steps", &RotateObj::_Steps, Limit{0, 256});
        v.Method("AnimateObject", &RotateObj::AnimateObject);
    }
};

// Takes its node's local scale through the values of `scaleList`, with the
// tweening system's default ease.
class ScaleAnim : public Component {
public:
    static constexpr const char* kTypeName = "ScaleAnim";

    struct ScaleAndTime {
        Vector3 scale{1.0f};  // target local scale
        float _Time = 0;      // seconds

        template <class V>
        static void Fields(V& v) {
            v("scale", &ScaleAndTime::scale);
            v("_Time", &ScaleAndTime::_Time);
        }
    };

    bool _Loop = true;
    bool _StartOnEnable = true;
    std::vector<ScaleAndTime> scaleList;

    // Plays the sequence as the component is created when `_StartOnEnable` is set.
    void Awake() override;
    // Builds and plays the sequence of `scaleList` (repeating forever with `_Loop`).
    void Animate();

    template <class V>
    static void Fields(V& v) {
        v("_Loop", &ScaleAnim::_Loop);
        v("_StartOnEnable", &ScaleAnim::_StartOnEnable);
        v("scaleList", &ScaleAnim::scaleList, Limit{0, 256});
        v.Method("Animate", &ScaleAnim::Animate);
    }
};

}  // namespace shimmer
