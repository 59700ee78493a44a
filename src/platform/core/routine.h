// Timed routines: C++20 coroutines owned by a component and stepped by the
// engine's frame loop.
//
//   Routine Fader::FadeOut(float time) {
//       while (volume > 0) { ...; co_await NextFrame(); }
//   }
//   StartRoutine(FadeOut(2.0f));
//
// Awaitables: WaitForSeconds (game time, scaled), WaitForSecondsRealtime
// (unscaled), NextFrame (after the next frame's Update), EndOfFrame (after this
// frame's render). A wait never ends in the frame it began. Waiting routines
// sit in time-ordered heaps, so a frame costs nothing per routine not yet due.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace shimmer {

namespace detail {
// Routine frames are recycled: a frame given back goes on a free list of its
// size (in steps of 64 bytes, up to 4 KiB; larger ones go to the heap), and the
// next routine of that size takes it, so starting routines in the middle of
// play allocates nothing once each size was used. Main thread only, like the
// routines themselves. The sanitizer build gives every frame to the heap, so
// that a frame used after its end is still caught.
void* AllocateRoutineFrame(std::size_t size);
void FreeRoutineFrame(void* frame, std::size_t size) noexcept;
// Puts up to `count` frames of each size up to `largest` bytes on the free
// lists ahead of play (an engine does at its start).
void ReserveRoutineFrames(int count, std::size_t largest);
}  // namespace detail

class Routine {
public:
    struct promise_type {
        uint32_t slot = UINT32_MAX;  // the scheduler's record, once started

        static void* operator new(std::size_t size) { return detail::AllocateRoutineFrame(size); }
        static void operator delete(void* frame, std::size_t size) noexcept { detail::FreeRoutineFrame(frame, size); }

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        // The scheduler destroys the frame after the last step.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Routine() { Reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    // Hands the frame to the scheduler.
    Handle Release() { return std::exchange(handle_, {}); }

private:
    explicit Routine(Handle h) : handle_(h) {}
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
enum class WaitKind : uint8_t { GameTime, RealTime, NextFrame, EndOfFrame };
// Files the suspended routine with the current engine's scheduler.
void SuspendRoutine(Routine::Handle h, WaitKind kind, double seconds);
}  // namespace detail

template <detail::WaitKind Kind>
struct RoutineWait {
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { detail::SuspendRoutine(h, Kind, seconds); }
    void await_resume() const noexcept {}
};

// Waits `seconds` of scaled game time.
inline RoutineWait<detail::WaitKind::GameTime> WaitForSeconds(double seconds) { return {seconds}; }
// Waits `seconds` of real time, whatever the time scale.
inline RoutineWait<detail::WaitKind::RealTime> WaitForSecondsRealtime(double seconds) { return {seconds}; }
// Waits for the next frame.
inline RoutineWait<detail::WaitKind::NextFrame> NextFrame() { return {}; }
// Waits for the end of this frame (after rendering).
inline RoutineWait<detail::WaitKind::EndOfFrame> EndOfFrame() { return {}; }

}  // namespace shimmer
