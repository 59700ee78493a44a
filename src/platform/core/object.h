// Engine objects (scene nodes and components) and weak references to them.
//
// Every object takes a slot in a process-wide handle table. Destroying the
// object bumps the slot's generation, so every Ref<T> that still names it reads
// as empty from then on (a generation check, never a dangling pointer), in this
// engine and in any engine made later.
//
// Objects may be made and destroyed on a scene-loading thread while the main
// thread runs frames: taking and freeing a slot goes under a lock, and reading a
// generation is a lock-free load from storage that never moves (the table grows
// by whole blocks, each made once and kept for the life of the process).
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace shimmer {

namespace detail {
inline constexpr uint32_t kHandleBlockBits = 12;
inline constexpr uint32_t kHandleBlockSize = 1u << kHandleBlockBits;
// 16384 blocks of 4096 slots: 67 million objects alive at once.
inline constexpr uint32_t kHandleBlockCount = 1u << 14;
using HandleBlock = std::atomic<uint32_t>[kHandleBlockSize];
// The blocks of the table; an entry is set once, when its block is first needed.
inline std::atomic<std::atomic<uint32_t>*> g_handleBlocks[kHandleBlockCount] = {};

// The generation of a taken slot (one that an object was given).
inline uint32_t HandleGeneration(uint32_t slot) {
    return g_handleBlocks[slot >> kHandleBlockBits].load(std::memory_order_acquire)[slot & (kHandleBlockSize - 1)].load(
        std::memory_order_relaxed);
}

// Slots handed out and not yet freed, for tests of the table.
uint32_t HandlesInUse();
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
    bool IsAlive() const { return detail::HandleGeneration(slot_) == generation_; }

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
        return detail::HandleGeneration(slot_) == generation_ ? ptr_ : nullptr;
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
