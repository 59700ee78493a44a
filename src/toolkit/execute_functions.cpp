/*
 * Runs stored event lists when their component is enabled or disabled, and rewrites the entries'
 * labels on validation. Enabling goes through a routine so that the list can wait some frames;
 * disabling invokes it directly.
 */
#include "toolkit/execute_functions.h"

namespace shimmer {

void ExecuteFunctionsOnEnable::OnEnable() { StartRoutine("InvokeCoroutine"); }

Routine ExecuteFunctionsOnEnable::InvokeCoroutine() {
    // With 0 the loop never suspends; with 2 the list runs after the second wait.
    for (int i = 0; i < delayInvokeByFrames; ++i) co_await EndOfFrame();
    functionsToRun.Invoke(node());
}

void ExecuteFunctionsOnEnable::UpdateFunctionNames() {
    for (size_t i = 0; i < functionsToRun.events.size(); ++i) {
        UIEvent& e = functionsToRun.events[i];
        e.label = EventLabel(e, i, TargetObjectText(e.ev));
    }
}

void ExecuteFunctionsOnDisable::OnDisable() { functionsToRun.Invoke(node()); }

void ExecuteFunctionsOnDisable::UpdateFunctionNames() {
    for (size_t i = 0; i < functionsToRun.events.size(); ++i) {
        UIEvent& e = functionsToRun.events[i];
        e.label = EventLabel(e, i, TargetTypeName(e.ev));
    }
}

}  // namespace shimmer
