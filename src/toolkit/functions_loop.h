// A sequence of event lists run one after another, with a random wait after
// each, once or in a loop.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/routine.h"
#include "toolkit/ui_events.h"

namespace shimmer {

// One group of a loop: its entries and the random wait after them.
struct EventsWithWait {
    UIEvents events;
    // Min and max seconds of the wait after the group (empty: no wait).
    std::vector<float> waitTime;

    template <class V>
    static void Fields(V& v) {
        v("events", &EventsWithWait::events);
        v("waitTime", &EventsWithWait::waitTime, Limit{0, 2});
    }
};

class FunctionsLoop : public Component {
public:
    static constexpr const char* kTypeName = "FunctionsLoop";

    // Start the loop whenever the component is enabled.
    bool startOnEnable = false;
    // After the last group, start again with the first.
    bool loop = true;
    // Empty, or min and max: a random wait of game time before the first group.
    std::vector<float> initialDelay;
    // The groups, in run order.
    std::vector<EventsWithWait> eventsArrayWithWait;

    void OnEnable() override;
    void OnValidate() override { UpdateFunctionNames(); }

    // Starts the loop under the name "EventsLoopCoroutine" when this node is active in the
    // hierarchy. A loop already running is not stopped: a second one runs beside it.
    void StartEventsLoop();
    // Stops every loop this component runs.
    void StopEventsLoop();
    // The loop itself. A round in which nothing waited (no groups, or waits of 0 measured
    // in real time) waits a frame before the next, so a loop never holds the frame.
    Routine EventsLoopCoroutine();

    template <class V>
    static void Fields(V& v) {
        v("startOnEnable", &FunctionsLoop::startOnEnable);
        v("loop", &FunctionsLoop::loop);
        v("initialDelay", &FunctionsLoop::initialDelay, Limit{0, 2});
        v("eventsArrayWithWait", &FunctionsLoop::eventsArrayWithWait, Limit{0, 1024});
        v.Method("StartEventsLoop", &FunctionsLoop::StartEventsLoop);
        v.Method("StopEventsLoop", &FunctionsLoop::StopEventsLoop);
    }

private:
    // Labels the entries of every group, numbered from 0 within each group, the target
    // shown as the full name of its type.
    void UpdateFunctionNames();
};

}  // namespace shimmer
