// Calls from the engine into game code (moments, fixed steps, trigger
// callbacks, routines, calls by name, stored calls, event raises) go through
// here: whatever such a call throws is caught and logged in one line that names
// the node, the component and the method, and the frame goes on. The platform
// throws by design in places (the Java bridge), so one component's failure must
// not end the game.
//
// The try block costs nothing on the path that does not throw; the reporting is
// out of line.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace shimmer {

class Object;

namespace detail {
// "GameController.Update on "Game/Flow" threw: <what>", for the exception being
// handled; `target` may be a component, a node or null (a free function).
std::string DescribeThrown(const Object* target, std::string_view method);
// Logs DescribeThrown as one error line, after `context` (e.g. the event raised).
[[gnu::cold]] void ReportThrown(const Object* target, std::string_view method, std::string_view context = {}) noexcept;
}  // namespace detail

// Runs `call` and reports whatever it throws. True when it returned normally.
template <class F>
bool GuardedCall(const Object* target, std::string_view method, F&& call) noexcept {
    try {
        std::forward<F>(call)();
        return true;
    } catch (...) {
        detail::ReportThrown(target, method);
        return false;
    }
}

// The same, with what the engine was doing ahead of the line ("tween: UIManager.OnFinished on ...").
template <class F>
bool GuardedCall(std::string_view context, const Object* target, std::string_view method, F&& call) noexcept {
    try {
        std::forward<F>(call)();
        return true;
    } catch (...) {
        detail::ReportThrown(target, method, context);
        return false;
    }
}

}  // namespace shimmer
