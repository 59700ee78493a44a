// Memory for scene nodes: blocks of slots side by side, handed out in the
// order nodes are made.
//
// A read of a node's world matrix touches one cache line of it. Made one after
// another by the general allocator, over-aligned nodes land 512 bytes apart
// with its padding, so those lines fall into an eighth of the cache's sets and
// push each other out long before the cache is full. In a block they follow
// at the node's own size (six lines), which spreads them over every set, and at
// a fixed stride the processor prefetches when a loop walks the scene. The
// standard library's pool resources do not promise that stride: some round a
// slot up to a power of two, some hand an over-aligned size to the general
// allocator.
//
// The blocks of all engines are one store, as the general allocator's memory
// is: nothing a node holds or an engine sees depends on which slot it got.
//
// Under the address sanitizer nodes come from the general allocator, which
// then reports a node used after it went and a node never destroyed; the
// blocks' own tests still run there, with slots given back poisoned.
#pragma once

#include <cstddef>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define SHIMMER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SHIMMER_ASAN 1
#endif
#endif

namespace shimmer::detail {

class NodeBlocks {
public:
    // Slots of `slotSize` bytes (a multiple of 64), each on a 64-byte boundary.
    explicit NodeBlocks(std::size_t slotSize);
    // Gives back every block; slots still in use must not be touched after.
    ~NodeBlocks();
    NodeBlocks(const NodeBlocks&) = delete;
    NodeBlocks& operator=(const NodeBlocks&) = delete;

    // The store scene nodes come from. Never destroyed, so that nodes of an
    // engine that outlives the others at exit can still go.
    static NodeBlocks& ForNodes();

    // Safe to call from any thread. Allocate throws std::bad_alloc when no
    // memory is left.
    void* Allocate();
    void Free(void* slot) noexcept;

    std::size_t slotSize() const { return slotSize_; }
    std::size_t slotsPerBlock() const { return slotsPerBlock_; }
    // Counted over the blocks, for tests and benches.
    std::size_t blockCount() const;
    std::size_t slotsInUse() const;

private:
    struct Block;
    void Release(Block* b) noexcept;

    const std::size_t slotSize_;
    const std::size_t slotsPerBlock_;
    mutable std::mutex mutex_;
    Block* all_ = nullptr;       // every block, for the destructor
    Block* withRoom_ = nullptr;  // blocks with a slot to give, the one last given to first
    // One emptied block is kept, so that a node made and destroyed again and
    // again does not take and give back a block each time.
    bool emptyKept_ = false;
};

}  // namespace shimmer::detail
