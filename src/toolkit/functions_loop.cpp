#include "toolkit/functions_loop.h"

#include "platform/core/scene_node.h"
#include "platform/core/time.h"
#include "platform/services/random.h"

namespace shimmer {

namespace {
float Low(const std::vector<float>& range) { return range.empty() ? 0.0f : range.front(); }
float High(const std::vector<float>& range) { return range.size() < 2 ? Low(range) : range[1]; }
}  // namespace

void FunctionsLoop::OnEnable() {
    if (startOnEnable) StartEventsLoop();
}

void FunctionsLoop::StartEventsLoop() {
    if (!node().activeInHierarchy()) return;
    StartRoutine(EventsLoopCoroutine(), "EventsLoopCoroutine");
}

void FunctionsLoop::StopEventsLoop() { StopRoutine("EventsLoopCoroutine"); }

Routine FunctionsLoop::EventsLoopCoroutine() {
    if (!initialDelay.empty()) co_await WaitForSeconds(Random::Range(Low(initialDelay), High(initialDelay)));
    for (;;) {
        bool waited = false;
        // By index, read again after every group: a group's calls may change the list.
        for (size_t i = 0; i < eventsArrayWithWait.size(); ++i) {
            const std::vector<float> wait = eventsArrayWithWait[i].waitTime;
            // The group is copied by Invoke before any of its calls run; a call may also
            // destroy this component, which then must not be touched again.
            const Ref<Component> self(this);
            eventsArrayWithWait[i].events.Invoke(node());
            if (!self) co_return;
            const float lo = Low(wait), hi = High(wait);
            if (Time::timeScale() == 1.0f) {
                co_await WaitForSeconds(Random::Range(lo, hi));
                waited = true;
            } else {
                const double t0 = Time::realtimeAsDouble();
                while (Time::realtimeAsDouble() - t0 < Random::Range(lo, hi)) {
                    co_await NextFrame();
                    waited = true;
                }
            }
        }
        if (!loop) co_return;
        if (!waited) co_await NextFrame();
    }
}

void FunctionsLoop::UpdateFunctionNames() {
    for (EventsWithWait& group : eventsArrayWithWait)
        for (size_t i = 0; i < group.events.events.size(); ++i) {
            UIEvent& e = group.events.events[i];
            e.label = EventLabel(e, i, TargetTypeName(e.ev));
        }
}

}  // namespace shimmer
