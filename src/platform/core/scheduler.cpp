#include "platform/core/scheduler.h"

#include <algorithm>
#include <cassert>

#include "platform/core/engine.h"
#include <nlohmann/json.hpp>

#include "platform/core/fields.h"
#include "platform/core/game_call.h"
#include "platform/services/log.h"
#include "platform/core/scene_node.h"

namespace shimmer {

// A wait that ends within a microsecond of its due time counts as over, so that
// frame times which add up to the due time in exact arithmetic are not a frame late.
static constexpr double kTimeSlack = 1e-6;

// One empty argument list for every delayed call, made at program start: building
// one per call, or even the first time, would allocate during play.
static const Json kNoArguments = Json::array();

// ---- routine frames ----

namespace detail {
namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycleFrames = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRecycleFrames = false;
#else
constexpr bool kRecycleFrames = true;
#endif
#else
constexpr bool kRecycleFrames = true;
#endif

constexpr std::size_t kFrameStep = 64;
constexpr std::size_t kLargestKept = 4096;

struct FreeFrame {
    FreeFrame* next;
};
// One free list per size class (class i holds frames of (i + 1) * kFrameStep bytes).
FreeFrame* g_freeFrames[kLargestKept / kFrameStep] = {};

std::size_t ClassOf(std::size_t size) { return (size + kFrameStep - 1) / kFrameStep - 1; }
}  // namespace

void* AllocateRoutineFrame(std::size_t size) {
    if (!kRecycleFrames || size == 0 || size > kLargestKept) return ::operator new(size);
    const std::size_t c = ClassOf(size);
    if (FreeFrame* f = g_freeFrames[c]) {
        g_freeFrames[c] = f->next;
        return f;
    }
    return ::operator new((c + 1) * kFrameStep);
}

void FreeRoutineFrame(void* frame, std::size_t size) noexcept {
    if (!frame) return;
    if (!kRecycleFrames || size == 0 || size > kLargestKept) {
        ::operator delete(frame);
        return;
    }
    auto* f = static_cast<FreeFrame*>(frame);
    const std::size_t c = ClassOf(size);
    f->next = g_freeFrames[c];
    g_freeFrames[c] = f;
}

void ReserveRoutineFrames(int count, std::size_t largest) {
    if (!kRecycleFrames) return;
    for (std::size_t c = 0; c <= ClassOf(std::min(largest, kLargestKept)); ++c) {
        int have = 0;
        for (const FreeFrame* f = g_freeFrames[c]; f && have < count; f = f->next) ++have;
        for (; have < count; ++have) FreeRoutineFrame(::operator new((c + 1) * kFrameStep), (c + 1) * kFrameStep);
    }
}
}  // namespace detail

void Routine::promise_type::unhandled_exception() {
    // The routine ends here (final suspend), and the scheduler destroys its frame.
    if (Engine* e = Engine::CurrentOrNull()) e->scheduler().ReportThrown(slot);
    else detail::ReportThrown(nullptr, "a routine");
}

namespace detail {
void SuspendRoutine(Routine::Handle h, WaitKind kind, double seconds) {
    Engine::Current().scheduler().Suspend(h.promise().slot, kind, seconds);
}
}  // namespace detail

Scheduler::Scheduler() {
    // Room made before play for what a level keeps waiting at once; a busier one
    // still grows the lists, once, and keeps the room from then on.
    constexpr size_t kRoom = 128;
    records_.reserve(kRoom);
    freeRecords_.reserve(kRoom);
    delayed_.reserve(kRoom);
    freeDelayed_.reserve(kRoom);
    gameHeap_.reserve(2 * kRoom);
    realHeap_.reserve(kRoom);
    nextFrame_.reserve(kRoom);
    endOfFrame_.reserve(kRoom);
    batch_.reserve(kRoom);
    dueDestroys_.reserve(kRoom);
    deferred_.reserve(kRoom);
    scratch_.reserve(64);
    // Room for the routines a level starts, made before play.
    detail::ReserveRoutineFrames(4, 1024);
}

Scheduler::~Scheduler() { Clear(); }

void Scheduler::ReportThrown(uint32_t slot) const {
    const Record* r = slot < records_.size() ? &records_[slot] : nullptr;
    const std::string method = r && !r->name.empty() ? r->name : std::string("(a routine)");
    detail::ReportThrown(r ? r->owner : nullptr, method, "routine stopped");
}

void Scheduler::Push(std::vector<Timed>& heap, Timed t) {
    heap.push_back(t);
    std::push_heap(heap.begin(), heap.end(), TimedLater{});
}

RoutineHandle Scheduler::Start(Component& owner, Routine routine, std::string_view name) {
    uint32_t slot;
    if (!freeRecords_.empty()) {
        slot = freeRecords_.back();
        freeRecords_.pop_back();
    } else {
        slot = static_cast<uint32_t>(records_.size());
        records_.emplace_back();
    }
    Record& r = records_[slot];
    r.handle = routine.Release();
    r.owner = &owner;
    r.name.assign(name);  // a recycled record keeps the room of its last name
    r.status = Status::Waiting;
    r.handle.promise().slot = slot;
    r.prevOfOwner = kNoSlot;
    r.nextOfOwner = owner.firstRoutine_;
    if (owner.firstRoutine_ != kNoSlot && records_[owner.firstRoutine_].owner == &owner)
        records_[owner.firstRoutine_].prevOfOwner = slot;
    else
        r.nextOfOwner = kNoSlot;  // a head left over from records cleared without their owners
    owner.firstRoutine_ = slot;
    ++live_;
    const RoutineHandle handle{slot, r.generation};
    Resume(slot);  // the first step runs inside the start call
    return handle;
}

void Scheduler::Resume(uint32_t slot) {
    if (records_[slot].status != Status::Waiting) return;
    records_[slot].status = Status::Running;
    Routine::Handle h = records_[slot].handle;
    h.resume();
    // records_ may have grown during the step: index again.
    Record& r = records_[slot];
    if (h.done() || r.status == Status::Killed) Finish(slot);
    else if (r.status == Status::Running) r.status = Status::Waiting;  // suspended on something unknown
}

void Scheduler::Finish(uint32_t slot) {
    Record& r = records_[slot];
    if (r.status == Status::Free) return;
    Routine::Handle h = r.handle;
    Component* owner = r.owner;
    r.handle = {};
    r.owner = nullptr;
    r.name.clear();
    r.status = Status::Free;
    ++r.generation;
    freeRecords_.push_back(slot);
    --live_;
    if (owner) Unlink(*owner, slot);
    r.prevOfOwner = r.nextOfOwner = kNoSlot;
    if (h) h.destroy();
}

void Scheduler::Unlink(Component& owner, uint32_t slot) {
    Record& r = records_[slot];
    if (r.prevOfOwner != kNoSlot) records_[r.prevOfOwner].nextOfOwner = r.nextOfOwner;
    else if (owner.firstRoutine_ == slot) owner.firstRoutine_ = r.nextOfOwner;
    if (r.nextOfOwner != kNoSlot) records_[r.nextOfOwner].prevOfOwner = r.prevOfOwner;
    r.prevOfOwner = r.nextOfOwner = kNoSlot;
}

void Scheduler::CollectOwned(const Component& owner, const std::string_view* name) {
    for (uint32_t s = owner.firstRoutine_; s != kNoSlot && s < records_.size() && records_[s].owner == &owner;
         s = records_[s].nextOfOwner)
        if (!name || records_[s].name == *name) scratch_.push_back({s, records_[s].generation});
}

void Scheduler::Stop(RoutineHandle handle) {
    if (!handle || handle.slot >= records_.size()) return;
    Record& r = records_[handle.slot];
    if (r.generation != handle.generation || r.status == Status::Free) return;
    if (r.status == Status::Running) r.status = Status::Killed;  // destroyed once its step returns
    else Finish(handle.slot);
}

void Scheduler::StopByName(Component& owner, std::string_view name) {
    // Stopping changes the owner's list: the handles are taken first, onto the
    // end of a kept scratch list (a stop inside a stop adds its own after them).
    const size_t first = scratch_.size();
    CollectOwned(owner, &name);
    for (size_t i = first; i < scratch_.size(); ++i) Stop(scratch_[i]);
    scratch_.resize(first);
}

void Scheduler::StopAll(Component& owner) {
    const size_t first = scratch_.size();
    CollectOwned(owner, nullptr);
    for (size_t i = first; i < scratch_.size(); ++i) Stop(scratch_[i]);
    scratch_.resize(first);
}

void Scheduler::Forget(Component& owner) {
    StopAll(owner);
    // Those killed mid-step are finished later, without their owner.
    for (uint32_t s = owner.firstRoutine_; s != kNoSlot && s < records_.size() && records_[s].owner == &owner;) {
        const uint32_t next = records_[s].nextOfOwner;
        records_[s].owner = nullptr;
        records_[s].prevOfOwner = records_[s].nextOfOwner = kNoSlot;
        s = next;
    }
    owner.firstRoutine_ = kNoSlot;
    CancelCalls(owner, {});
}

bool Scheduler::IsRunning(RoutineHandle handle) const {
    if (!handle || handle.slot >= records_.size()) return false;
    const Record& r = records_[handle.slot];
    return r.generation == handle.generation && (r.status == Status::Waiting || r.status == Status::Running);
}

void Scheduler::Suspend(uint32_t slot, detail::WaitKind kind, double seconds) {
    assert(slot < records_.size());
    Record& r = records_[slot];
    if (r.status != Status::Running) return;  // killed during its step
    r.status = Status::Waiting;
    using detail::WaitKind;
    switch (kind) {
        case WaitKind::GameTime:
            Push(gameHeap_, {gameTime_ + seconds, seq_++, frame_, ActionKind::Resume, slot, r.generation});
            break;
        case WaitKind::RealTime:
            Push(realHeap_, {realTime_ + seconds, seq_++, frame_, ActionKind::Resume, slot, r.generation});
            break;
        case WaitKind::NextFrame: nextFrame_.push_back({slot, r.generation, frame_}); break;
        case WaitKind::EndOfFrame: endOfFrame_.push_back({slot, r.generation, frame_}); break;
    }
}

uint32_t Scheduler::AllocDelayed() {
    uint32_t i;
    if (!freeDelayed_.empty()) {
        i = freeDelayed_.back();
        freeDelayed_.pop_back();
    } else {
        i = static_cast<uint32_t>(delayed_.size());
        delayed_.emplace_back();
    }
    delayed_[i].used = true;
    return i;
}

void Scheduler::ScheduleCall(Component& target, const MethodInfo& method, double delay) {
    const uint32_t i = AllocDelayed();
    delayed_[i].target = &target;
    delayed_[i].method = &method;
    Push(gameHeap_, {gameTime_ + delay, seq_++, frame_, ActionKind::Call, i, delayed_[i].generation});
}

void Scheduler::CancelCalls(const Component& target, std::string_view methodName) {
    for (uint32_t i = 0; i < delayed_.size(); ++i) {
        Delayed& d = delayed_[i];
        if (!d.used || !d.method || d.target.Unchecked() != &target) continue;
        if (!methodName.empty() && d.method->name != methodName) continue;
        d = Delayed{{}, nullptr, {}, d.generation + 1, false};
        freeDelayed_.push_back(i);
    }
}

void Scheduler::ScheduleDestroy(Object& target, double delay) {
    const uint32_t i = AllocDelayed();
    delayed_[i].destroy = &target;
    Push(gameHeap_, {gameTime_ + delay, seq_++, frame_, ActionKind::Destroy, i, delayed_[i].generation});
}

void Scheduler::RunHeap(std::vector<Timed>& heap, double now) {
    deferred_.clear();
    while (!heap.empty() && heap.front().due <= now + kTimeSlack) {
        std::pop_heap(heap.begin(), heap.end(), TimedLater{});
        const Timed t = heap.back();
        heap.pop_back();
        if (t.issuedFrame == frame_) {  // never in the frame the wait began
            deferred_.push_back(t);
            continue;
        }
        switch (t.kind) {
            case ActionKind::Resume:
                if (t.slot < records_.size() && records_[t.slot].generation == t.generation) Resume(t.slot);
                break;
            case ActionKind::Call:
            case ActionKind::Destroy: {
                if (t.slot >= delayed_.size() || delayed_[t.slot].generation != t.generation) break;
                Delayed d = delayed_[t.slot];
                delayed_[t.slot] = Delayed{{}, nullptr, {}, d.generation + 1, false};
                freeDelayed_.push_back(t.slot);
                if (t.kind == ActionKind::Destroy) {
                    if (d.destroy) dueDestroys_.push_back(d.destroy);
                } else if (Component* c = d.target.Get()) {
                    std::string error;
                    if (!d.method->invoke(*c, kNoArguments, error)) Log::Error(error);
                }
                break;
            }
        }
    }
    for (const Timed& t : deferred_) Push(heap, t);
}

void Scheduler::RunDue() {
    RunHeap(gameHeap_, gameTime_);
    RunHeap(realHeap_, realTime_);
    if (!nextFrame_.empty()) {
        // Swapped with a kept batch, so neither list is reallocated frame after frame;
        // a routine resumed here that waits again lands in the emptied nextFrame_.
        batch_.swap(nextFrame_);
        for (const Waiter& w : batch_) {
            if (w.issuedFrame == frame_) {
                nextFrame_.push_back(w);
                continue;
            }
            if (records_[w.slot].generation == w.generation) Resume(w.slot);
        }
        batch_.clear();
    }
}

void Scheduler::RunEndOfFrame() {
    if (endOfFrame_.empty()) return;
    batch_.swap(endOfFrame_);
    for (const Waiter& w : batch_)
        if (records_[w.slot].generation == w.generation) Resume(w.slot);
    batch_.clear();
}

void Scheduler::TakeDueDestructions(std::vector<Ref<Object>>& into) {
    into.insert(into.end(), dueDestroys_.begin(), dueDestroys_.end());
    dueDestroys_.clear();
}

void Scheduler::Clear() {
    for (uint32_t i = 0; i < records_.size(); ++i)
        if (records_[i].status != Status::Free) {
            records_[i].owner = nullptr;  // owners may be gone already
            Finish(i);
        }
    gameHeap_.clear();
    realHeap_.clear();
    nextFrame_.clear();
    endOfFrame_.clear();
    delayed_.clear();
    freeDelayed_.clear();
    dueDestroys_.clear();
}

}  // namespace shimmer
