// Event lists run when a component is enabled or disabled.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/routine.h"
#include "toolkit/ui_events.h"

namespace shimmer {

// Runs its list when enabled, at once or after a number of end-of-frame waits.
class ExecuteFunctionsOnEnable : public Component {
public:
    static constexpr const char* kTypeName = "ExecuteFunctionsOnEnable";

    // End-of-frame waits before the list runs; 0 runs it while the component is being enabled.
    int delayInvokeByFrames = 0;
    UIEvents functionsToRun;

    void OnEnable() override;
    void OnValidate() override { UpdateFunctionNames(); }

    // The waits, then the list with this component's node as the required node.
    Routine InvokeCoroutine();

    template <class V>
    static void Fields(V& v) {
        v("delayInvokeByFrames", &ExecuteFunctionsOnEnable::delayInvokeByFrames, Limit{0, 100000});
        v("functionsToRun", &ExecuteFunctionsOnEnable::functionsToRun);
        v.Method("InvokeCoroutine", &ExecuteFunctionsOnEnable::InvokeCoroutine);
    }

private:
    // Labels every entry, its target shown as the target component's own text form.
    void UpdateFunctionNames();
};

// Runs its list when disabled (and so when its node is deactivated or destroyed, and
// when the scene goes).
class ExecuteFunctionsOnDisable : public Component {
public:
    static constexpr const char* kTypeName = "ExecuteFunctionsOnDisable";

    UIEvents functionsToRun;

    void OnDisable() override;
    void OnValidate() override { UpdateFunctionNames(); }

    template <class V>
    static void Fields(V& v) {
        v("functionsToRun", &ExecuteFunctionsOnDisable::functionsToRun);
    }

private:
    // Labels every entry, its target shown as the full name of the target's type.
    void UpdateFunctionNames();
};

}  // namespace shimmer
