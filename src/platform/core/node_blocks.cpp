#include "platform/core/node_blocks.h"

#include <cstdint>
#include <new>

#include "platform/core/scene_node.h"

#if defined(SHIMMER_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace shimmer::detail {

namespace {
// A power of two, so that a slot's block is found from its address alone;
// small enough for the general allocator to serve from its heap.
constexpr std::size_t kBlockBytes = 32 * 1024;

// A slot given back keeps the next one given back; under the address
// sanitizer the rest of it is poisoned, so that a node used after it went is
// still reported.
struct FreeSlot {
    FreeSlot* next;
};

void Poison([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) {
#if defined(SHIMMER_ASAN)
    ASAN_POISON_MEMORY_REGION(p, bytes);
#endif
}
void Unpoison([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) {
#if defined(SHIMMER_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#endif
}
}  // namespace

struct alignas(64) NodeBlocks::Block {
    Block* prevAll = nullptr;
    Block* nextAll = nullptr;
    Block* prevRoom = nullptr;
    Block* nextRoom = nullptr;
    FreeSlot* free = nullptr;  // slots given back
    std::size_t live = 0;      // slots in use
    std::size_t touched = 0;   // slots handed out at least once; the rest follow them untouched

    char* Slots() { return reinterpret_cast<char*>(this) + sizeof(Block); }
    // In the list of blocks with room exactly while this holds.
    bool HasRoom(std::size_t slotsPerBlock) const { return free || touched < slotsPerBlock; }
};

NodeBlocks::NodeBlocks(std::size_t slotSize)
    : slotSize_((slotSize + 63) / 64 * 64), slotsPerBlock_((kBlockBytes - sizeof(Block)) / slotSize_) {
    static_assert(sizeof(Block) == 64, "a block's header takes one line of it");
}

NodeBlocks::~NodeBlocks() {
    while (all_) {
        Block* next = all_->nextAll;
        Unpoison(all_, kBlockBytes);
        ::operator delete(all_, std::align_val_t(kBlockBytes));
        all_ = next;
    }
}

NodeBlocks& NodeBlocks::ForNodes() {
    static NodeBlocks* blocks = new NodeBlocks(sizeof(SceneNode));
    return *blocks;
}

void* NodeBlocks::Allocate() {
    std::lock_guard lock(mutex_);
    Block* b = withRoom_;
    if (!b) {
        b = new (::operator new(kBlockBytes, std::align_val_t(kBlockBytes))) Block;
        Poison(b->Slots(), slotsPerBlock_ * slotSize_);
        b->nextAll = all_;
        if (all_) all_->prevAll = b;
        all_ = b;
        b->nextRoom = withRoom_;
        if (withRoom_) withRoom_->prevRoom = b;
        withRoom_ = b;
    }
    void* slot;
    if (b->free) {
        slot = b->free;
        Unpoison(slot, slotSize_);
        b->free = b->free->next;
    } else {
        slot = b->Slots() + b->touched * slotSize_;
        Unpoison(slot, slotSize_);
        ++b->touched;
    }
    // A block with none in use is the one kept empty: a new block is made only
    // when no block has room.
    if (b->live++ == 0) emptyKept_ = false;
    if (!b->HasRoom(slotsPerBlock_)) {
        // Full: out of the list of blocks with room.
        withRoom_ = b->nextRoom;
        if (withRoom_) withRoom_->prevRoom = nullptr;
        b->nextRoom = nullptr;
    }
    return slot;
}

void NodeBlocks::Free(void* slot) noexcept {
    if (!slot) return;
    std::lock_guard lock(mutex_);
    Block* b = reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(slot) & ~(kBlockBytes - 1));
    if (!b->HasRoom(slotsPerBlock_)) {
        // Full until now: back in the list of blocks with room.
        b->prevRoom = nullptr;
        b->nextRoom = withRoom_;
        if (withRoom_) withRoom_->prevRoom = b;
        withRoom_ = b;
    }
    auto* f = static_cast<FreeSlot*>(slot);
    f->next = b->free;
    b->free = f;
    Poison(slot, slotSize_);
    if (--b->live > 0) return;
    if (!emptyKept_) {
        emptyKept_ = true;
        return;
    }
    Release(b);
}

void NodeBlocks::Release(Block* b) noexcept {
    if (b->prevRoom) b->prevRoom->nextRoom = b->nextRoom;
    else withRoom_ = b->nextRoom;
    if (b->nextRoom) b->nextRoom->prevRoom = b->prevRoom;
    if (b->prevAll) b->prevAll->nextAll = b->nextAll;
    else all_ = b->nextAll;
    if (b->nextAll) b->nextAll->prevAll = b->prevAll;
    Unpoison(b, kBlockBytes);
    ::operator delete(b, std::align_val_t(kBlockBytes));
}

std::size_t NodeBlocks::blockCount() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const Block* b = all_; b; b = b->nextAll) ++n;
    return n;
}

std::size_t NodeBlocks::slotsInUse() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const Block* b = all_; b; b = b->nextAll) n += b->live;
    return n;
}

}  // namespace shimmer::detail
