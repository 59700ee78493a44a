#include "platform/core/object.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace shimmer {

namespace {
// Taking and freeing slots; readers of generations never take it.
struct HandleAllocator {
    std::mutex mutex;
    uint32_t next = 0;  // slots below it have been handed out at least once
    std::vector<uint32_t> freeSlots;
    uint32_t inUse = 0;
};

HandleAllocator& Allocator() {
    static HandleAllocator allocator;
    return allocator;
}

std::atomic<uint32_t>& GenerationCell(uint32_t slot) {
    return detail::g_handleBlocks[slot >> detail::kHandleBlockBits].load(
        std::memory_order_relaxed)[slot & (detail::kHandleBlockSize - 1)];
}
}  // namespace

uint32_t detail::HandlesInUse() {
    HandleAllocator& a = Allocator();
    std::lock_guard lock(a.mutex);
    return a.inUse;
}

Object::Object() {
    HandleAllocator& a = Allocator();
    std::lock_guard lock(a.mutex);
    if (!a.freeSlots.empty()) {
        slot_ = a.freeSlots.back();
        a.freeSlots.pop_back();
    } else {
        slot_ = a.next++;
        const uint32_t block = slot_ >> detail::kHandleBlockBits;
        if (block >= detail::kHandleBlockCount) {
            std::fprintf(stderr, "shimmer: more engine objects alive at once than the handle table holds\n");
            std::abort();
        }
        if ((slot_ & (detail::kHandleBlockSize - 1)) == 0) {
            // Generation 0 is never live, so a default Ref (slot 0, generation 0) cannot match.
            auto* cells = new std::atomic<uint32_t>[detail::kHandleBlockSize];
            for (uint32_t i = 0; i < detail::kHandleBlockSize; ++i) cells[i].store(0, std::memory_order_relaxed);
            // Kept for the life of the process: a Ref may read a slot at any time.
            detail::g_handleBlocks[block].store(cells, std::memory_order_release);
        }
    }
    ++a.inUse;
    std::atomic<uint32_t>& cell = GenerationCell(slot_);
    generation_ = cell.load(std::memory_order_relaxed) + 1;
    cell.store(generation_, std::memory_order_relaxed);
}

Object::~Object() { InvalidateHandle(); }

void Object::InvalidateHandle() {
    std::atomic<uint32_t>& cell = GenerationCell(slot_);
    // Only the thread that owns the object bumps its slot, so a plain check is enough here;
    // the lock orders the bump before the slot's next owner takes it.
    if (cell.load(std::memory_order_relaxed) != generation_) return;
    HandleAllocator& a = Allocator();
    std::lock_guard lock(a.mutex);
    cell.store(generation_ + 1, std::memory_order_relaxed);
    a.freeSlots.push_back(slot_);
    --a.inUse;
}

}  // namespace shimmer
