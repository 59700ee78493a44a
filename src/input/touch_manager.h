// The touch dispatcher: turns the first touch (and, on desktop and in the
// editor, the primary mouse button) into five class-wide events carrying the
// pointer's screen position. It tests nothing about what lies under the pointer.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace shimmer {

class TouchManager : public Component {
public:
    static constexpr const char* kTypeName = "TouchManager";

    // A subscription: a receiver and one of its handlers, taking the screen position (z = 0).
    class TouchEvent {
    public:
        template <auto Method, class T>
        static TouchEvent Bind(T* receiver) {
            TouchEvent e;
            e.receiver_ = receiver;
            e.fn_ = [](void* r, Vector3 pos) { (static_cast<T*>(r)->*Method)(pos); };
            if constexpr (std::is_base_of_v<Object, T>) e.alive_ = Ref<Object>(receiver);
            e.guarded_ = std::is_base_of_v<Object, T>;
            return e;
        }
        // A free function handler (receiver-less).
        static TouchEvent Of(void (*fn)(Vector3));
        void operator()(Vector3 pos) const;
        friend bool operator==(const TouchEvent& a, const TouchEvent& b) {
            return a.receiver_ == b.receiver_ && a.fn_ == b.fn_ && a.plain_ == b.plain_;
        }

    private:
        void* receiver_ = nullptr;
        void (*fn_)(void*, Vector3) = nullptr;
        void (*plain_)(Vector3) = nullptr;
        Ref<Object> alive_;  // a destroyed receiver is skipped, never called
        bool guarded_ = false;
    };

    // A multicast list of subscriptions, replaced as a whole on every change so
    // that a raise walks the list as it was when the raise began.
    class Event {
    public:
        Event();
        void Subscribe(const TouchEvent& e);
        // Removes one subscription equal to `e`; nothing when there is none.
        void Unsubscribe(const TouchEvent& e);
        void Raise(Vector3 pos) const;
        size_t Count() const;
        void Clear();

    private:
        using List = std::vector<TouchEvent>;
        std::atomic<std::shared_ptr<const List>> list_;
    };

    static Event OnTouchDown;
    static Event OnTouchUp;
    static Event OnTouchDrag;
    static Event OnTouchStationary;
    static Event OnTouch;

    // The scene's dispatcher: the cached one, or the first active one found.
    static TouchManager* Instance();

    void Update() override;

    template <class V>
    static void Fields(V&) {}

private:
    static inline Ref<TouchManager> _instance;
};

}  // namespace shimmer
