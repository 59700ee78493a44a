// Events: multicast lists of handlers, raised in the order they were added.
//
//   Event<Vector3> onDown{"Brush.onDown"};
//   onDown.Subscribe(Event<Vector3>::Handler::Bind<&Brush::OnDown>(this));
//   onDown.Raise(pos);
//   onDown.Unsubscribe(Event<Vector3>::Handler::Bind<&Brush::OnDown>(this));
//
// A handler is a receiver and one of its methods, a free function, or a small
// lambda. The same handler added twice is called twice; Unsubscribe removes one
// equal handler (same receiver and method) and ignores one that is not there.
//
// A raise walks the list as it was when the raise began: a handler that
// subscribes or unsubscribes during a raise (a brush disabled by a touch)
// changes only later raises: every change builds a new list from the current
// one and puts it in place, while a raise keeps the list it began with. Lists
// are recycled, and a change leaves a spare one as roomy as the current one, so
// a raise never allocates and neither does a change once warm. Events belong
// to the main thread, like the scene they serve.
//
// A handler whose receiver (a node or a component) has been destroyed is
// skipped, and dropped at the next change. A handler that throws is logged in
// one line naming the event, the receiver and the method, and the raise goes
// on with the next handler.
//
// Class-wide events of the game (TouchManager::OnTouchDown) are ClassEvents
// (class_event.h): the same operations on an Event kept by the running engine.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/game_call.h"
#include "platform/core/object.h"

namespace shimmer {

template <class... Args>
class Event {
public:
    class Handler {
    public:
        // Calls `(receiver->*Method)(args...)`. A receiver that is a node or a
        // component is watched: once destroyed, the handler is skipped. `name`
        // (the method's name) only serves the log line of a handler that throws.
        template <auto Method, class T>
        static Handler Bind(T* receiver, const char* name = nullptr) {
            Handler h;
            h.Store(receiver);
            h.thunk_ = [](const void* storage, const Args&... args) {
                T* r;
                std::memcpy(&r, storage, sizeof r);
                (r->*Method)(args...);
            };
            if constexpr (std::is_base_of_v<Object, T>) h.Watch(receiver);
            h.name_ = name;
            return h;
        }

        // A free function.
        static Handler Of(void (*fn)(Args...), const char* name = nullptr) {
            Handler h;
            h.Store(fn);
            h.thunk_ = [](const void* storage, const Args&... args) {
                void (*f)(Args...);
                std::memcpy(&f, storage, sizeof f);
                f(args...);
            };
            h.name_ = name;
            return h;
        }

        // A lambda of up to two pointers of captures, copied as bytes (so two
        // lambdas of the same type with the same captures are equal). With an
        // `owner`, the handler is skipped once the owner is destroyed.
        template <class F>
        static Handler From(F fn, const Object* owner = nullptr, const char* name = nullptr) {
            static_assert(std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>,
                          "an event lambda captures plain values only (pointers, numbers)");
            static_assert(sizeof(F) <= kStorage && alignof(F) <= alignof(void*),
                          "an event lambda captures at most two pointers");
            Handler h;
            h.Store(fn);
            h.thunk_ = [](const void* storage, const Args&... args) {
                (*static_cast<const F*>(storage))(args...);
            };
            if (owner) h.Watch(owner);
            h.name_ = name;
            return h;
        }

        // Calls the handler unless its receiver is gone; what it throws goes on to the caller.
        void operator()(const Args&... args) const {
            if (thunk_ && alive()) thunk_(storage_, args...);
        }
        // False once a watched receiver has been destroyed.
        bool alive() const { return !watched_ || owner_; }
        // The watched receiver, if any and still alive.
        const Object* owner() const { return owner_.Get(); }
        const char* name() const { return name_; }

        friend bool operator==(const Handler& a, const Handler& b) {
            return a.thunk_ == b.thunk_ && std::memcmp(a.storage_, b.storage_, kStorage) == 0;
        }

    private:
        friend class Event;
        static constexpr size_t kStorage = 2 * sizeof(void*);

        template <class V>
        void Store(const V& value) {
            static_assert(sizeof(V) <= kStorage);
            std::memcpy(storage_, static_cast<const void*>(&value), sizeof(V));
        }
        void Watch(const Object* owner) {
            owner_ = const_cast<Object*>(owner);
            watched_ = true;
        }

        void (*thunk_)(const void*, const Args&...) = nullptr;
        alignas(void*) unsigned char storage_[kStorage] = {};
        Ref<Object> owner_;
        bool watched_ = false;
        const char* name_ = nullptr;
    };

    explicit Event(const char* name = nullptr) : name_(name) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() = default;  // blocks_ owns every list

    // Adds `handler` at the end of the list.
    void Subscribe(const Handler& handler) {
        Replace([&](std::vector<Handler>& items) { items.push_back(handler); });
    }

    // Removes the last handler equal to `handler`; nothing when there is none.
    void Unsubscribe(const Handler& handler) {
        Replace([&](std::vector<Handler>& items) {
            for (size_t i = items.size(); i-- > 0;)
                if (items[i] == handler) {
                    items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                    return;
                }
        });
    }

    // Calls every live handler of the list as it is now, in order.
    void Raise(const Args&... args) {
        List* list = current_;
        if (!list) return;
        ++list->holders;  // a change during the raise leaves this list alone
        for (const Handler& h : list->items) {
            if (!h.alive()) continue;
            try {
                h.thunk_(h.storage_, args...);
            } catch (...) {
                detail::ReportThrown(h.owner(), h.name_ ? h.name_ : "", name_ ? name_ : "an event");
            }
        }
        Release(list);
    }

    // Handlers whose receivers are alive.
    size_t Count() const {
        const List* list = current_;
        size_t n = 0;
        if (list)
            for (const Handler& h : list->items) n += h.alive();
        return n;
    }

    // Removes every handler.
    void Clear() {
        if (List* old = std::exchange(current_, nullptr)) Release(old);
    }

    // The name in log lines ("TouchManager.OnTouchDown").
    const char* name() const { return name_; }
    void SetName(const char* name) { name_ = name; }

private:
    static constexpr size_t kMinRoom = 4;
    struct List {
        std::vector<Handler> items;
        int holders = 0;  // the event itself while current, plus each raise walking it
        List* nextFree = nullptr;
    };

    template <class Change>
    void Replace(Change&& change) {
        List* next = TakeList();
        next->holders = 1;
        // Room for this change and one more subscribe, made at once rather than handler by handler.
        next->items.reserve(std::max<size_t>(kMinRoom, (current_ ? current_->items.size() : 0) + 2));
        if (current_)
            for (const Handler& h : current_->items)
                if (h.alive()) next->items.push_back(h);  // dead receivers go here
        change(next->items);
        if (List* old = std::exchange(current_, next)) Release(old);
        // A spare list as roomy as the current one, made now (subscribes come mostly as a
        // scene starts) rather than at the next change, which may come in the middle of play.
        if (!free_) {
            List* spare = NewList();
            spare->nextFree = free_;
            free_ = spare;
        }
        if (free_->items.capacity() < next->items.capacity()) free_->items.reserve(next->items.capacity());
    }

    List* TakeList() {
        if (List* l = free_) {
            free_ = l->nextFree;
            l->nextFree = nullptr;
            return l;
        }
        return NewList();
    }

    List* NewList() {
        blocks_.push_back(std::make_unique<List>());
        return blocks_.back().get();
    }

    void Release(List* list) {
        if (--list->holders > 0) return;
        list->items.clear();  // keeps its capacity for the next change
        list->nextFree = free_;
        free_ = list;
    }

    List* current_ = nullptr;
    List* free_ = nullptr;
    std::vector<std::unique_ptr<List>> blocks_;
    const char* name_ = nullptr;
};

}  // namespace shimmer
