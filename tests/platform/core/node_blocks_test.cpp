#include "platform/core/node_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/core/scene_node.h"

namespace shimmer::detail {
namespace {

// Slots made one after another follow at the slot's size, which is not a
// power of two for nodes, so that their hot lines spread over the cache.
TEST(NodeBlocks, SlotsFollowEachOtherAtTheirSize) {
    NodeBlocks blocks(sizeof(SceneNode));
    EXPECT_EQ(blocks.slotSize() % 64, 0u);
    EXPECT_NE(blocks.slotSize() & (blocks.slotSize() - 1), 0u) << "a node's size is a power of two";
    std::vector<char*> slots;
    for (size_t i = 0; i < blocks.slotsPerBlock(); ++i) slots.push_back(static_cast<char*>(blocks.Allocate()));
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slots[i]) % 64, 0u) << i;
        if (i > 0) {
            EXPECT_EQ(slots[i] - slots[i - 1], static_cast<std::ptrdiff_t>(blocks.slotSize())) << i;
        }
    }
    EXPECT_EQ(blocks.blockCount(), 1u);
    for (char* s : slots) blocks.Free(s);
}

// Slots given back are given again before a block is added; a block emptied is
// given back, except one kept for the next node.
TEST(NodeBlocks, SlotsAreReusedAndEmptiedBlocksGiveBack) {
    NodeBlocks blocks(448);
    const size_t perBlock = blocks.slotsPerBlock();
    std::vector<void*> slots;
    for (size_t i = 0; i < perBlock * 3; ++i) slots.push_back(blocks.Allocate());
    EXPECT_EQ(blocks.blockCount(), 3u);
    EXPECT_EQ(blocks.slotsInUse(), perBlock * 3);

    void* middle = slots[perBlock + 5];
    blocks.Free(middle);
    EXPECT_EQ(blocks.Allocate(), middle) << "a slot given back is the next one given";
    EXPECT_EQ(blocks.blockCount(), 3u);

    for (size_t i = 0; i < perBlock * 2; ++i) blocks.Free(slots[i]);
    EXPECT_EQ(blocks.blockCount(), 2u) << "two blocks emptied: one given back, one kept";
    EXPECT_EQ(blocks.slotsInUse(), perBlock);
    std::set<void*> again;
    for (size_t i = 0; i < perBlock; ++i) again.insert(blocks.Allocate());
    EXPECT_EQ(blocks.blockCount(), 2u) << "the kept block serves the next nodes";
    EXPECT_EQ(again.size(), perBlock);
    for (void* s : again) EXPECT_EQ(std::count(slots.begin() + perBlock * 2, slots.end(), s), 0) << "given twice";

    for (void* s : again) blocks.Free(s);
    for (size_t i = perBlock * 2; i < slots.size(); ++i) blocks.Free(slots[i]);
    EXPECT_EQ(blocks.blockCount(), 1u);
    EXPECT_EQ(blocks.slotsInUse(), 0u);
    // One node made and destroyed again and again keeps to the kept block.
    for (int i = 0; i < 1000; ++i) blocks.Free(blocks.Allocate());
    EXPECT_EQ(blocks.blockCount(), 1u);
}

// Nodes are made on the loading thread while the main thread makes and
// destroys its own: no slot is ever given to two at once.
TEST(NodeBlocks, ThreadsNeverShareASlot) {
    NodeBlocks blocks(448);
    constexpr int kThreads = 4, kRounds = 2000;
    auto work = [&](int id) {
        std::vector<unsigned char*> mine;
        for (int r = 0; r < kRounds; ++r) {
            auto* s = static_cast<unsigned char*>(blocks.Allocate());
            std::memset(s, id, 448);
            mine.push_back(s);
            if (r % 3 == 2) {  // give back one made earlier
                unsigned char* old = mine[static_cast<size_t>(r) / 2];
                if (old) {
                    for (int k = 0; k < 448; ++k) ASSERT_EQ(old[k], id);
                    blocks.Free(old);
                    mine[static_cast<size_t>(r) / 2] = nullptr;
                }
            }
        }
        for (unsigned char* s : mine)
            if (s) {
                for (int k = 0; k < 448; ++k) ASSERT_EQ(s[k], id);
                blocks.Free(s);
            }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t + 1);
    for (auto& t : threads) t.join();
    EXPECT_EQ(blocks.slotsInUse(), 0u);
    EXPECT_LE(blocks.blockCount(), 1u);
}

// Scene nodes come from the blocks, but for the address sanitizer's build.
TEST(NodeBlocks, SceneNodesComeFromTheBlocks) {
#if defined(SHIMMER_ASAN)
    constexpr size_t kFromBlocks = 0;
#else
    constexpr size_t kFromBlocks = 3;
#endif
    NodeBlocks& blocks = NodeBlocks::ForNodes();
    const size_t before = blocks.slotsInUse();
    {
        std::vector<std::unique_ptr<SceneNode>> nodes;
        for (int i = 0; i < 3; ++i) nodes.push_back(std::make_unique<SceneNode>("n"));
        EXPECT_EQ(blocks.slotsInUse(), before + kFromBlocks);
    }
    EXPECT_EQ(blocks.slotsInUse(), before);
}

}  // namespace
}  // namespace shimmer::detail
