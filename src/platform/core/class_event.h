// A class-wide event of the game (TouchManager::OnTouchDown): the operations of
// Event on a list that the running engine keeps. The list outlives scenes (a
// subscriber may register before the scene that raises it is loaded) and goes
// with its engine.
#pragma once

#include "platform/core/engine_local.h"
#include "platform/core/event.h"

namespace shimmer {

template <class... Args>
class ClassEvent {
public:
    using Handler = typename Event<Args...>::Handler;

    // `name` appears in the log line of a handler that throws.
    constexpr explicit ClassEvent(const char* name) : name_(name) {}

    void Subscribe(const Handler& handler) { get().Subscribe(handler); }
    void Unsubscribe(const Handler& handler) { get().Unsubscribe(handler); }
    // Nothing to call while nobody has subscribed: the list is not made for a raise.
    void Raise(const Args&... args) {
        if (Event<Args...>* e = event_.Find()) e->Raise(args...);
    }
    size_t Count() const {
        const Event<Args...>* e = event_.Find();
        return e ? e->Count() : 0;
    }
    void Clear() {
        if (Event<Args...>* e = event_.Find()) e->Clear();
    }

    // The current engine's event.
    Event<Args...>& get() const {
        Event<Args...>& e = *event_;
        if (!e.name()) e.SetName(name_);
        return e;
    }

private:
    const char* name_;
    EngineLocal<Event<Args...>> event_;
};

}  // namespace shimmer
