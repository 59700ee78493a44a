/*
 * Runs a state machine whose current state animates the node's local transform. Awake picks the
 * first state, the setters store parameters by name in values_, and Update takes at most one
 * transition, advances the clock and has Apply write the pose. values_ runs parallel to
 * _Parameters and holds every kind as a float, so EnsureValues must run before anything writes to
 * it.
 */
#include "platform/anim/animator.h"

#include <cmath>

#include "platform/core/scene_node.h"
#include "platform/core/serialize.h"
#include "platform/core/time.h"
#include "platform/services/log.h"

namespace shimmer {

namespace {
const char* KindName(AnimatorParameterKind k) { return EnumName(k); }
}  // namespace

void Animator::Awake() {
    EnsureValues();
    // Takes the named default, or the first state when no name is given or the name is not found.
    // The index stays -1 only when there are no states, and Update then does nothing.
    state_ = _DefaultState.empty() ? (_States.empty() ? -1 : 0) : FindState(_DefaultState);
    if (state_ < 0 && !_States.empty()) state_ = 0;
    stateTime_ = 0;
}

void Animator::CheckLoaded(LoadContext& ctx) const {
    if (!_DefaultState.empty() && FindState(_DefaultState) < 0) {
        ctx.Push("_DefaultState");
        ctx.Fail("no state named \"" + _DefaultState + "\"");
    }
    for (size_t i = 0; i < _Transitions.size(); ++i) {
        const AnimatorTransition& t = _Transitions[i];
        ctx.Push("_Transitions");
        ctx.Push(std::to_string(i));
        if (!t._From.empty() && FindState(t._From) < 0) {
            ctx.Push("_From");
            ctx.Fail("no state named \"" + t._From + "\"");
        }
        if (FindState(t._To) < 0) {
            ctx.Push("_To");
            ctx.Fail("no state named \"" + t._To + "\"");
        }
        // Looked up without logging, since the failure is reported through the load context.
        if (FindParameter(t._Trigger, AnimatorParameterKind::Trigger, false) < 0) {
            ctx.Push("_Trigger");
            ctx.Fail("no trigger parameter named \"" + t._Trigger + "\"");
        }
        ctx.Pop();
        ctx.Pop();
    }
}

int Animator::FindState(std::string_view name) const {
    for (size_t i = 0; i < _States.size(); ++i)
        if (_States[i]._Name == name) return static_cast<int>(i);
    return -1;
}

int Animator::FindParameter(std::string_view name, AnimatorParameterKind kind, bool log) const {
    for (size_t i = 0; i < _Parameters.size(); ++i) {
        if (_Parameters[i]._Name != name) continue;
        // The first parameter with this name decides; a later one with the same name is not
        // reached, even if its kind matches.
        if (_Parameters[i]._Kind == kind) return static_cast<int>(i);
        if (log)
            Log::Warning("Animator on \"" + node().PathName() + "\": parameter \"" + std::string(name) + "\" is a " +
                         KindName(_Parameters[i]._Kind) + ", not a " + KindName(kind));
        return -1;
    }
    if (log)
        Log::Warning("Animator on \"" + node().PathName() + "\": no parameter named \"" + std::string(name) + "\"");
    return -1;
}

void Animator::EnsureValues() {
    // A matching size means the values are already set up, so calling this again keeps them. After
    // a change in the number of parameters, every value goes back to its default and set triggers
    // are cleared.
    if (values_.size() == _Parameters.size()) return;
    values_.resize(_Parameters.size());
    for (size_t i = 0; i < _Parameters.size(); ++i)
        values_[i] = _Parameters[i]._Kind == AnimatorParameterKind::Trigger ? 0.0f : _Parameters[i]._Default;
}

void Animator::SetTrigger(std::string name) {
    EnsureValues();
    // The trigger is a flag, not a count: setting it twice before an Update still allows one
    // transition.
    if (int i = FindParameter(name, AnimatorParameterKind::Trigger, true); i >= 0) values_[i] = 1;
}

void Animator::ResetTrigger(std::string name) {
    EnsureValues();
    if (int i = FindParameter(name, AnimatorParameterKind::Trigger, true); i >= 0) values_[i] = 0;
}

void Animator::SetBool(std::string name, bool value) {
    EnsureValues();
    if (int i = FindParameter(name, AnimatorParameterKind::Bool, true); i >= 0) values_[i] = value ? 1.0f : 0.0f;
}

void Animator::SetFloat(std::string name, float value) {
    EnsureValues();
    if (int i = FindParameter(name, AnimatorParameterKind::Float, true); i >= 0) values_[i] = value;
}

void Animator::SetInteger(std::string name, int value) {
    EnsureValues();
    if (int i = FindParameter(name, AnimatorParameterKind::Int, true); i >= 0) values_[i] = static_cast<float>(value);
}

bool Animator::GetBool(std::string_view name) const {
    const int i = FindParameter(name, AnimatorParameterKind::Bool, true);
    // A const getter cannot call EnsureValues, so the size check covers a read before the values
    // exist, which gives false.
    return i >= 0 && static_cast<size_t>(i) < values_.size() ? values_[i] != 0 : false;
}

float Animator::GetFloat(std::string_view name) const {
    const int i = FindParameter(name, AnimatorParameterKind::Float, true);
    return i >= 0 && static_cast<size_t>(i) < values_.size() ? values_[i] : 0.0f;
}

int Animator::GetInteger(std::string_view name) const {
    const int i = FindParameter(name, AnimatorParameterKind::Int, true);
    // The cast drops any fraction, so a default of 2.7 reads as 2.
    return i >= 0 && static_cast<size_t>(i) < values_.size() ? static_cast<int>(values_[i]) : 0;
}

bool Animator::IsTriggerSet(std::string_view name) const {
    const int i = FindParameter(name, AnimatorParameterKind::Trigger, false);
    return i >= 0 && static_cast<size_t>(i) < values_.size() && values_[i] != 0;
}

void Animator::Play(std::string stateName) {
    const int s = FindState(stateName);
    if (s < 0) {
        Log::Warning("Animator on \"" + node().PathName() + "\": no state named \"" + stateName + "\"");
        return;
    }
    // Triggers are left as they are, so one already set can move on from this state at the next
    // Update. Playing the current state restarts it.
    state_ = s;
    stateTime_ = 0;
}

const std::string& Animator::currentStateName() const {
    // Static, so the reference returned without a state stays valid.
    static const std::string none;
    return state_ >= 0 && static_cast<size_t>(state_) < _States.size() ? _States[state_]._Name : none;
}

void Animator::Update() {
    EnsureValues();
    if (state_ < 0 || static_cast<size_t>(state_) >= _States.size()) return;
    const std::string& current = _States[state_]._Name;
    // List order is priority: when two transitions could be taken, the earlier one wins and the
    // other's trigger stays set for a later frame.
    for (const AnimatorTransition& t : _Transitions) {
        if (!t._From.empty() && t._From != current) continue;
        const int p = FindParameter(t._Trigger, AnimatorParameterKind::Trigger, false);
        if (p < 0 || values_[p] == 0) continue;
        const int to = FindState(t._To);
        if (to < 0) continue;
        // Cleared only once the target is found, so a transition that cannot be taken does not use
        // up its trigger.
        values_[p] = 0;
        state_ = to;
        stateTime_ = 0;
        break;  // one transition a frame
    }
    // A state entered this frame is advanced too: at speed 1 and a frame of 0.02 seconds, its
    // first pose is the one at 0.02, not at 0.
    stateTime_ += Time::deltaTime() * _States[state_]._Speed;
    Apply();
}

void Animator::Apply() {
    const AnimatorState& s = _States[state_];
    if (s._Curves.empty()) return;
    float length = 0;
    // The curve that ends last sets the clip's length; shorter ones hold their last value until
    // the clip loops.
    for (const ClipCurve& c : s._Curves) length = std::max(length, c._Curve.endTime());
    float t = stateTime_;
    // A length of 0 is excluded because fmod by zero gives NaN. A negative speed runs the clock
    // below 0: at -0.5 with length 2, fmod gives -0.5 and the correction makes it 1.5.
    if (s._Loop && length > 0) {
        t = std::fmod(t, length);
        if (t < 0) t += length;
    }
    SceneNode& n = node();
    // Starting from the node's present values keeps the axes that no curve drives.
    Vector3 pos = n.localPosition();
    Vector3 euler = n.localEulerAngles();
    Vector3 scale = n.localScale();
    bool movePos = false, turn = false, grow = false;
    for (const ClipCurve& c : s._Curves) {
        const float v = c._Curve.Evaluate(t);
        // Relies on ClipProperty listing x, y, z for position, rotation and scale in turn:
        // RotationY is 4, so 4 % 3 is axis 1 and 4 / 3 is group 1, the Euler angles.
        const int axis = static_cast<int>(c._Property) % 3;
        switch (static_cast<int>(c._Property) / 3) {
            case 0: pos[axis] = v; movePos = true; break;
            case 1: euler[axis] = v; turn = true; break;
            default: scale[axis] = v; grow = true; break;
        }
    }
    if (movePos) n.SetLocalPosition(pos);
    if (turn) n.SetLocalEulerAngles(euler);
    if (grow) n.SetLocalScale(scale);
}

}  // namespace shimmer
