// Engine objects (scene nodes and components) and weak references to them.
//
// Every object takes a slot in a process-wide handle table. Destroying the
// object bumps the slot's generation, so every Ref<T> that still names it reads
// as empty from then on (a generation check, never a dangling pointer).
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

namespace shimmer {

namespace detail {
// Generation of every handle slot; a slot is reused with a higher generation.
struct HandleTable {
    std::vector<uint32_t> generations;
    std::vector<uint32_t> freeSlots;
};
HandleTable& Handles();
}  // namespace detail

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint32_t HandleSlot() const { return slot_; }
    uint32_t HandleGeneration() const { return generation_; }

    // True until the object is destroyed.
    bool IsAlive() const { return detail::Handles().generations[slot_] == generation_; }

    // True once the object has been asked to go at the end of the frame.
    bool IsDestroyPending() const { return destroyPending_; }

protected:
    // Makes every reference to this object read as empty; called as destruction begins.
    void InvalidateHandle();

private:
    friend class Engine;
    friend class SceneNode;
    uint32_t slot_;
    uint32_t generation_;
    bool destroyPending_ = false;
};

// A weak reference to an engine object: reads as empty once the object is destroyed.
template <class T>
class Ref {
public:
    using element_type = T;

    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) { Reset(object); }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : ptr_(other.ptr_), slot_(other.slot_), generation_(other.generation_) {}

    Ref& operator=(T* object) {
        Reset(object);
        return *this;
    }

    // The object, or nullptr when empty or destroyed.
    T* Get() const {
        if (!ptr_) return nullptr;
        return detail::Handles().generations[slot_] == generation_ ? ptr_ : nullptr;
    }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    // Same target (both empty counts as the same).
    template <class U>
    bool operator==(const Ref<U>& other) const {
        return Get() == other.Get();
    }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

    // The raw pointer held, even if its object is gone; for remapping tables only.
    T* Unchecked() const { return ptr_; }

private:
    template <class U>
    friend class Ref;

    void Reset(T* object) {
        ptr_ = object;
        if (object) {
            slot_ = static_cast<const Object*>(object)->HandleSlot();
            generation_ = static_cast<const Object*>(object)->HandleGeneration();
        } else {
            slot_ = generation_ = 0;
        }
    }

    T* ptr_ = nullptr;
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
};

// A cast that keeps the reference weak.
template <class T, class U>
Ref<T> RefCast(const Ref<U>& r) {
    return Ref<T>(dynamic_cast<T*>(r.Get()));
}

}  // namespace shimmer
