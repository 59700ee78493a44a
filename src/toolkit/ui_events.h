// Lists of stored method calls that designers wire into scenes instead of code.
//
// A UIEvent is one entry: a stored call with timing options. An entry whose delay
// is exactly 0 runs at once; any other delay (negative ones too) hands it to the
// scene's shared runner, UIEventsMono, which waits (a fixed or a random time,
// measured in real time when the game runs at another time scale than 1),
// optionally until the end of the frame, and then runs it unless the list owner's
// node has gone inactive. The runner is made on demand as a node of its own and
// goes with the scene, together with every entry still waiting.
//
// The lists run through the components of execute_functions.h and
// functions_loop.h; each also writes a one-line display name into every entry
// for the editing tools (EventLabel below).
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/instance_ref.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/core/scene_node.h"
#include "platform/core/stored_call.h"

namespace shimmer {

// One entry of an event list.
struct UIEvent {
    // Display text written by the display-name builders; nothing at run time reads it.
    std::string label;
    // The entry is skipped.
    bool disable = false;
    // The call; an entry without one is skipped.
    StoredCall ev;
    // Seconds: exactly 0 runs the entry at once; any other value defers it to the runner.
    float delay = 0;
    // Deferred entries wait for the end of the frame before running.
    bool delayByFrame = false;
    // Empty, or min and max: a deferred entry waits a random time between them instead of
    // `delay` (a single value is a wait of exactly that long).
    std::vector<float> randomDelay;
    // A deferred entry runs only if the list owner's node is active in the hierarchy when
    // its time comes.
    bool invokeOnlyIfActive = true;

    template <class V>
    static void Fields(V& v) {
        v("label", &UIEvent::label, ReadOnly{});
        v("disable", &UIEvent::disable);
        v("ev", &UIEvent::ev);
        v("delay", &UIEvent::delay);
        v("delayByFrame", &UIEvent::delayByFrame);
        v("randomDelay", &UIEvent::randomDelay, Limit{0, 2});
        v("invokeOnlyIfActive", &UIEvent::invokeOnlyIfActive);
    }
};

// A list of entries, in run order.
struct UIEvents {
    std::vector<UIEvent> events;

    // Runs or schedules every entry; `reqGO` is the list owner's node (each caller passes
    // its own), tested by deferred entries that run only while it is active. Immediate
    // entries run before this returns, in list order.
    void Invoke(SceneNode& reqGO) const;

    template <class V>
    static void Fields(V& v) {
        v("events", &UIEvents::events, Limit{0, 4096});
    }
};

// The shared runner of deferred entries: one per scene, made when the first deferred
// entry finds none enabled.
class UIEventsMono : public Component {
public:
    static constexpr const char* kTypeName = "UIEventsMono";
    // The node a runner made on demand is given.
    static constexpr const char* kNodeName = "UIEventsMonoInstance";
    // The current runner: set while one is enabled, empty otherwise.
    static inline InstanceRef<UIEventsMono> instance;

    void OnEnable() override;
    void OnDisable() override;

    // The enabled runner, or a new one on a node of its own at the top of the scene.
    static UIEventsMono& Runner();

    // The deferred run of one entry: the wait, the end of the frame when asked, the
    // activity test of `reqGO`, the call. Started by UIEvents::Invoke on the runner.
    Routine InvokeUIEventWithDelay(StoredCall _ev, float delay, std::vector<float> randomDelay, bool delayByFrame,
                                   Ref<SceneNode> reqGO, bool invokeOnlyIfActive);
    // A simpler deferred run: `_delay` seconds of game time, then the call unless
    // `_reqAlive` is given and inactive. Nothing in the game starts it.
    Routine invokeUIEventWithDelay(StoredCall _ev, float _delay, Ref<SceneNode> _reqAlive);

    template <class V>
    static void Fields(V&) {}
};

// The display name of entry `index` of a list: its number, whether it is switched off,
// its delays, the method with its arguments' text forms and `targetText` in brackets,
// "3.   X 0.5 [1,2] SetActive (Panel,true)  [AnimateTransformFunctions]".
std::string EventLabel(const UIEvent& entry, size_t index, const std::string& targetText);
// The two kinds of target text a builder puts in brackets: the full name of the
// target's type, or the target's own text form ("Panel (shimmer.FunctionsLoop)").
// An entry without a call, or whose target is gone, shows "None".
std::string TargetTypeName(const StoredCall& call);
std::string TargetObjectText(const StoredCall& call);

// The display names of every event list under `root` (inactive nodes included), one
// line each: "Path/To/Node:Type<TAB>label", groups of a loop as "Type.group N".
std::vector<std::string> EventListLabels(SceneNode& root);

}  // namespace shimmer
