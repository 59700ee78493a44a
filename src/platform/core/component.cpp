/*
 * Passes what is asked of a component on to the running engine: switching it on or off goes to the
 * engine itself, routines and delayed calls go to its scheduler. Stopping, cancelling and querying
 * do nothing, or answer false, when there is no current engine. A method given by name is looked
 * up through the component's type, and a failed lookup is logged.
 */
#include "platform/core/component.h"

#include "platform/core/engine.h"
#include "platform/services/log.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"
#include "platform/core/scene_node.h"

namespace shimmer {

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    // Stored before the checks below, so a change made on an inactive node or without an engine is
    // still kept.
    enabled_ = enabled;
    Engine* engine = Engine::CurrentOrNull();
    if (!engine || !node_ || !node_->activeInHierarchy() || !engine->CallsAllowed(*this)) return;
    if (enabled) {
        if (!awoken_) engine->AwakeComponent(*this);
        // Checked again because waking may have ended the component or switched it off.
        if (IsAlive() && enabled_) engine->EnableComponent(*this);
    } else {
        engine->DisableComponent(*this);
    }
}

// Not the same as enabled_, which SetEnabled changes even when it returns early.
bool Component::isActiveAndEnabled() const { return live_; }

RoutineHandle Component::StartRoutine(Routine routine, std::string_view name) {
    if (!routine.valid()) return {};
    // Only the node is checked, not enabled_: a disabled component on an active node passes.
    if (!node_ || !node_->activeInHierarchy()) {
        Log::Warning(std::string("routine ") + (name.empty() ? "" : std::string(name) + " ") + "of " + type_->name +
                     " on \"" + (node_ ? node_->PathName() : std::string("?")) +
                     "\" was not started: its node is inactive");
        return {};
    }
    return Engine::Current().scheduler().Start(*this, std::move(routine), name);
}

RoutineHandle Component::StartRoutine(std::string_view methodName) {
    const MethodInfo* m = type_->ops ? type_->ops->FindMethod(methodName) : nullptr;
    if (!m || !m->makeRoutine) {
        Log::Error(std::string(type_->name) + " has no routine method \"" + std::string(methodName) +
                   "\" without arguments");
        return {};
    }
    // The method's name also becomes the routine's name.
    return StartRoutine(m->makeRoutine(*this), methodName);
}

void Component::StopRoutine(RoutineHandle handle) {
    if (Engine* e = Engine::CurrentOrNull()) e->scheduler().Stop(handle);
}

void Component::StopRoutine(std::string_view name) {
    if (Engine* e = Engine::CurrentOrNull()) e->scheduler().StopByName(*this, name);
}

void Component::StopAllRoutines() {
    if (Engine* e = Engine::CurrentOrNull()) e->scheduler().StopAll(*this);
}

bool Component::IsRoutineRunning(RoutineHandle handle) const {
    Engine* e = Engine::CurrentOrNull();
    return e && e->scheduler().IsRunning(handle);
}

// Unlike StartRoutine, this does not check whether the node is active.
void Component::Invoke(std::string_view methodName, float delay) {
    const MethodInfo* m = type_->ops ? type_->ops->FindMethod(methodName) : nullptr;
    if (!m) {
        Log::Error(std::string(type_->name) + " has no method \"" + std::string(methodName) + "\" to invoke");
        return;
    }
    if (m->arity != 0) {
        Log::Error(std::string(type_->name) + "." + m->name + " takes arguments and cannot be invoked by name");
        return;
    }
    Engine::Current().scheduler().ScheduleCall(*this, *m, delay);
}

void Component::CancelInvoke(std::string_view methodName) {
    if (Engine* e = Engine::CurrentOrNull()) e->scheduler().CancelCalls(*this, methodName);
}

}  // namespace shimmer
