// A small animation controller: named states that each play a transform clip
// (curves over the node's local position, rotation and scale), designer
// parameters, and transitions taken when a trigger is set.
//
// Each frame (Update) the controller first takes the first transition whose
// trigger is set and whose source is the current state (or any state, when
// the source is empty), consuming the trigger; then it advances the state's
// clock by the scaled frame time and applies the state's curves. A trigger
// stays set until a transition consumes it or it is reset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animation_curve.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"

namespace shimmer {

// What one curve of a clip drives: a component of the local position, of the
// local Euler angles (degrees) or of the local scale.
enum class ClipProperty : uint8_t {
    PositionX, PositionY, PositionZ,
    RotationX, RotationY, RotationZ,
    ScaleX, ScaleY, ScaleZ,
};

template <>
struct EnumNames<ClipProperty> {
    static constexpr std::pair<ClipProperty, const char*> entries[] = {
        {ClipProperty::PositionX, "PositionX"}, {ClipProperty::PositionY, "PositionY"},
        {ClipProperty::PositionZ, "PositionZ"}, {ClipProperty::RotationX, "RotationX"},
        {ClipProperty::RotationY, "RotationY"}, {ClipProperty::RotationZ, "RotationZ"},
        {ClipProperty::ScaleX, "ScaleX"},       {ClipProperty::ScaleY, "ScaleY"},
        {ClipProperty::ScaleZ, "ScaleZ"},
    };
};

struct ClipCurve {
    ClipProperty _Property = ClipProperty::PositionX;
    AnimationCurve _Curve;

    template <class V>
    static void Fields(V& v) {
        v("_Property", &ClipCurve::_Property);
        v("_Curve", &ClipCurve::_Curve);
    }
};

struct AnimatorState {
    std::string _Name;
    // The clip: properties it does not name are left as they are.
    std::vector<ClipCurve> _Curves;
    // A looping clip starts again after its last key; another one holds its end.
    bool _Loop = true;
    float _Speed = 1;

    template <class V>
    static void Fields(V& v) {
        v("_Name", &AnimatorState::_Name);
        v("_Curves", &AnimatorState::_Curves, Limit{0, 9});
        v("_Loop", &AnimatorState::_Loop);
        v("_Speed", &AnimatorState::_Speed);
    }
};

enum class AnimatorParameterKind : uint8_t { Float, Int, Bool, Trigger };

template <>
struct EnumNames<AnimatorParameterKind> {
    static constexpr std::pair<AnimatorParameterKind, const char*> entries[] = {
        {AnimatorParameterKind::Float, "Float"},
        {AnimatorParameterKind::Int, "Int"},
        {AnimatorParameterKind::Bool, "Bool"},
        {AnimatorParameterKind::Trigger, "Trigger"},
    };
};

struct AnimatorParameter {
    std::string _Name;
    AnimatorParameterKind _Kind = AnimatorParameterKind::Trigger;
    // The starting value (0 or 1 for a bool; a trigger starts unset).
    float _Default = 0;

    template <class V>
    static void Fields(V& v) {
        v("_Name", &AnimatorParameter::_Name);
        v("_Kind", &AnimatorParameter::_Kind);
        v("_Default", &AnimatorParameter::_Default);
    }
};

struct AnimatorTransition {
    // The state it leaves; empty for any state.
    std::string _From;
    std::string _To;
    // The trigger parameter that takes it.
    std::string _Trigger;

    template <class V>
    static void Fields(V& v) {
        v("_From", &AnimatorTransition::_From);
        v("_To", &AnimatorTransition::_To);
        v("_Trigger", &AnimatorTransition::_Trigger);
    }
};

class Animator : public Component {
public:
    static constexpr const char* kTypeName = "Animator";

    std::vector<AnimatorState> _States;
    std::vector<AnimatorParameter> _Parameters;
    std::vector<AnimatorTransition> _Transitions;
    // The state played first; empty for the first state.
    std::string _DefaultState;

    void Awake() override;
    void Update() override;
    // Checks that transitions and the default state name states, and triggers name triggers.
    void CheckLoaded(LoadContext& ctx) const;

    // Parameters by name; an unknown name (or one of another kind) is logged and ignored.
    void SetTrigger(std::string name);
    void ResetTrigger(std::string name);
    void SetBool(std::string name, bool value);
    void SetFloat(std::string name, float value);
    void SetInteger(std::string name, int value);
    bool GetBool(std::string_view name) const;
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    bool IsTriggerSet(std::string_view name) const;

    // Starts the named state from its beginning (logged and ignored when there is none).
    void Play(std::string stateName);
    // The current state's name (empty without states) and its clock in seconds.
    const std::string& currentStateName() const;
    float stateTime() const { return stateTime_; }

    template <class V>
    static void Fields(V& v) {
        v("_States", &Animator::_States, Limit{0, 256});
        v("_Parameters", &Animator::_Parameters, Limit{0, 256});
        v("_Transitions", &Animator::_Transitions, Limit{0, 1024});
        v("_DefaultState", &Animator::_DefaultState);
        v.Method("SetTrigger", &Animator::SetTrigger);
        v.Method("ResetTrigger", &Animator::ResetTrigger);
        v.Method("SetBool", &Animator::SetBool);
        v.Method("SetFloat", &Animator::SetFloat);
        v.Method("SetInteger", &Animator::SetInteger);
        v.Method("Play", &Animator::Play);
    }

private:
    int FindState(std::string_view name) const;
    // The index of the parameter, or -1 after logging when absent or of another kind.
    int FindParameter(std::string_view name, AnimatorParameterKind kind, bool log) const;
    void EnsureValues();
    void Apply();

    int state_ = -1;
    float stateTime_ = 0;
    std::vector<float> values_;  // one per parameter; triggers hold 1 while set
};

}  // namespace shimmer
