// State that the running engine owns but the game reaches by a class-wide
// name: class-wide events, Instance references, caches of the platform.
//
//   static inline EngineLocal<std::vector<Camera*>> enabled;   // one list per engine
//   enabled->push_back(this);
//
// Each engine holds its own value, made on first use and destroyed with the
// engine after its scene, so engines made one after another share nothing.
// There must be a current engine (Engine::Current()).
#pragma once

#include <atomic>
#include <cstdint>

namespace shimmer {

namespace detail {
struct EngineLocalCell {
    void* value = nullptr;
    void (*destroy)(void*) = nullptr;
};
// The current engine's cell for a facade's index (made empty on first use).
EngineLocalCell& CurrentEngineLocalCell(uint32_t index);
// The current engine's cell for a facade's index, or null when it has none yet.
const EngineLocalCell* FindCurrentEngineLocalCell(uint32_t index);
// A new facade index, from 1 up; the numbering of facades is all the process keeps.
uint32_t NewEngineLocalIndex();
}  // namespace detail

template <class T>
class EngineLocal {
public:
    constexpr EngineLocal() = default;
    EngineLocal(const EngineLocal&) = delete;
    EngineLocal& operator=(const EngineLocal&) = delete;

    // The current engine's value, made (value-initialised) on first use.
    T& get() const {
        detail::EngineLocalCell& cell = detail::CurrentEngineLocalCell(Index());
        if (!cell.value) {
            cell.value = new T();
            cell.destroy = [](void* p) { delete static_cast<T*>(p); };
        }
        return *static_cast<T*>(cell.value);
    }
    // The current engine's value if it has been made, else null (nothing is made).
    T* Find() const {
        const detail::EngineLocalCell* cell = detail::FindCurrentEngineLocalCell(Index());
        return cell ? static_cast<T*>(cell->value) : nullptr;
    }
    T* operator->() const { return &get(); }
    T& operator*() const { return get(); }

private:
    // Given on first use, so a facade needs no constructor to run before main.
    uint32_t Index() const {
        uint32_t i = index_.load(std::memory_order_relaxed);
        if (i != 0) return i;
        uint32_t fresh = detail::NewEngineLocalIndex();
        if (index_.compare_exchange_strong(i, fresh, std::memory_order_relaxed)) return fresh;
        return i;  // another thread numbered it first; `fresh` stays unused
    }

    mutable std::atomic<uint32_t> index_{0};
};

}  // namespace shimmer
