// The engine's scheduler of routines, delayed method calls and delayed
// destruction. Waits sit in time-ordered heaps and per-frame lists, so a frame
// touches only what is due. Internal to the platform; components use the
// routine calls of Component.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace shimmer {

struct MethodInfo;

class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    RoutineHandle Start(Component& owner, Routine routine, std::string_view name);
    void Stop(RoutineHandle handle);
    void StopByName(Component& owner, std::string_view name);
    void StopAll(Component& owner);
    // Stops the owner's routines and drops every tie to it (its memory is about to go).
    void Forget(Component& owner);
    bool IsRunning(RoutineHandle handle) const;
    // Logs what the routine in `slot` threw, naming its component and name (it then ends).
    void ReportThrown(uint32_t slot) const;
    // Called by the awaitables.
    void Suspend(uint32_t slot, detail::WaitKind kind, double seconds);

    // Invoke: call `method` on `target` after `delay` seconds of game time.
    void ScheduleCall(Component& target, const MethodInfo& method, double delay);
    void CancelCalls(const Component& target, std::string_view methodName);
    // Destroy a node or a component after `delay` seconds of game time.
    void ScheduleDestroy(Object& target, double delay);

    // The clock the scheduler compares with; set by the engine at the start of a frame.
    void SetClock(double gameTime, double realTime, uint64_t frame) {
        gameTime_ = gameTime;
        realTime_ = realTime;
        frame_ = frame;
    }
    // After Update: resume routines whose wait is over and run due calls.
    void RunDue();
    // After rendering: resume routines waiting for the end of the frame.
    void RunEndOfFrame();
    // Moves the delayed destructions that are due onto `into` (the engine's end-of-frame queue).
    void TakeDueDestructions(std::vector<Ref<Object>>& into);

    size_t RunningCount() const { return live_; }
    // Destroys every routine frame (engine shutdown).
    void Clear();

private:
    enum class Status : uint8_t { Free, Running, Waiting, Killed };
    struct Record {
        Routine::Handle handle;
        Component* owner = nullptr;
        std::string name;
        // The owner's other routines (see Component::firstRoutine_).
        uint32_t prevOfOwner = kNoSlot;
        uint32_t nextOfOwner = kNoSlot;
        uint32_t generation = 1;
        Status status = Status::Free;
    };
    enum class ActionKind : uint8_t { Resume, Call, Destroy };
    struct Timed {
        double due;
        uint64_t seq;
        uint64_t issuedFrame;
        ActionKind kind;
        uint32_t slot;
        uint32_t generation;
    };
    struct TimedLater {
        bool operator()(const Timed& a, const Timed& b) const {
            return a.due != b.due ? a.due > b.due : a.seq > b.seq;
        }
    };
    struct Delayed {
        Ref<Component> target;
        const MethodInfo* method = nullptr;
        Ref<Object> destroy;
        uint32_t generation = 1;
        bool used = false;
    };
    struct Waiter {
        uint32_t slot;
        uint32_t generation;
        uint64_t issuedFrame;
    };

    static constexpr uint32_t kNoSlot = UINT32_MAX;
    void Resume(uint32_t slot);
    void Finish(uint32_t slot);
    void Unlink(Component& owner, uint32_t slot);
    // Puts the handles of the owner's routines (those named `name`, unless it is
    // null) on the end of scratch_.
    void CollectOwned(const Component& owner, const std::string_view* name);
    void Push(std::vector<Timed>& heap, Timed t);
    uint32_t AllocDelayed();
    void RunHeap(std::vector<Timed>& heap, double now);

    std::vector<Record> records_;
    std::vector<uint32_t> freeRecords_;
    std::vector<RoutineHandle> scratch_;  // handles being stopped (StopAll, StopByName)
    std::vector<Delayed> delayed_;
    std::vector<uint32_t> freeDelayed_;
    std::vector<Timed> gameHeap_;
    std::vector<Timed> realHeap_;
    std::vector<Waiter> nextFrame_;
    std::vector<Waiter> endOfFrame_;
    std::vector<Waiter> batch_;  // scratch: the waiters being resumed, kept for its capacity
    std::vector<Ref<Object>> dueDestroys_;
    std::vector<Timed> deferred_;  // scratch: due entries issued this very frame
    uint64_t seq_ = 0;
    size_t live_ = 0;
    double gameTime_ = 0;
    double realTime_ = 0;
    uint64_t frame_ = 0;
};

}  // namespace shimmer
